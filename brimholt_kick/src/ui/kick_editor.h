// The kick's editor: inside the design system's product frame for "kick", the header with
// its loudness readout, then five cards over the panel rectangle (at most 740 px high, at
// least 100): body and play controls, the signal-detail lanes, the pitch and amplitude
// envelope editors, and the transient card with the click controls and musical typing; the
// output footer along the bottom. It changes the sound only through the parameter setter,
// reads the meter readout and lanes without locks, and asks for notes through the trigger
// request. Around the frame it runs musical typing and hands the host its keyboard policy.
// [gui thread]
#pragma once

#include <memory>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_kick/src/lib/kick_params.h"
#include "brimholt_kick/src/lib/trigger_request.h"
#include "brimholt_kick/src/typing/musical_typing.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::kick {

inline constexpr std::string_view kProductId = "kick";
inline constexpr float kPanelHeightLimit = 740.0f;

inline constexpr std::string_view kBodyTitle = "BODY / TIMBRE";
inline constexpr std::string_view kTransientTitle = "TRANSIENT / PLAY";
inline constexpr std::string_view kAuditionText = "Audition kick";
inline constexpr std::string_view kTransientDetailText = "Transient detail \u00b7 tune / pan";
inline constexpr std::string_view kPitchEnvelopeText = "Pitch envelope \u00b7 Hz \u00b7 logarithmic";
inline constexpr std::string_view kAmpEnvelopeText = "Amplitude envelope \u00b7 linear gain";

// What the editor shares with the plug-in; each record outlives the editor's windows.
struct KickEditorHandles {
  std::shared_ptr<KickParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<effects::SignalLanes> lanes;
  std::shared_ptr<TriggerRequest> trigger;
};

// The cards and the footer at their fractions of the panel rectangle.
struct KickPanelLayout {
  gui::Rect body;       // titled
  gui::Rect signal;     // the signal-detail lanes
  gui::Rect pitch;      // the pitch envelope
  gui::Rect amplitude;  // the amplitude envelope
  gui::Rect transient;  // titled
  gui::Rect footer;
};
KickPanelLayout kick_panel_layout(gui::Rect panel);

// The two colours every card is painted with: the style's accent, and the secondary colour
// stored in the editor memory (the accent when none is stored).
struct CardColors {
  core::Color accent;
  core::Color second;
};
CardColors card_colors(const gui::Ui& ui);

// The main panel, as the product frame's content.
void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const KickEditorHandles& handles, MusicalTypingState& typing);

// Every frame: the typing context check, the product frame with the main panel, then musical
// typing and the keyboard policy.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot& policy,
                       const KickEditorHandles& handles, MusicalTypingState& typing);

// The editor the plug-in hands the framework: window size from the persisted editor state,
// typing state created here (octave 2, off).
std::unique_ptr<plugin::Editor> create_kick_editor(KickEditorHandles handles);

}  // namespace brimholt::kick
