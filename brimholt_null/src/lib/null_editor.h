// The null utility's editor: inside the design system's product frame for "null", the header
// with its loudness readout, then four cards over the panel rectangle (at most 740 px high,
// at least 100): the alignment controls, the signal-detail lanes, the residual readout and
// the combine and path choices, with the output footer along the bottom. It reads the records
// the audio side fills (meter readout, lanes, residual level cell) without locks and changes
// the sound only through the parameter setter, so hosts see every edit as automation.
// [gui thread]
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_null/src/lib/null_params.h"
#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::null {

inline constexpr std::string_view kProductId = "null";
inline constexpr float kPanelHeightLimit = 740.0f;

inline constexpr std::string_view kAlignmentTitle = "REFERENCE / ALIGNMENT";
inline constexpr std::string_view kResidualTitle = "RESIDUAL \u00b7 STEREO RMS";
inline constexpr std::string_view kCombineTitle = "COMBINE / OUTPUT";
inline constexpr std::string_view kDeltaHoverText =
    "Processed minus raw main; intentional Main delay is included. Bypass returns raw main.";
inline constexpr std::string_view kResidualHoverText =
    "Measured stereo residual with 100 ms RMS ballistics. Residual = aligned main minus reference \u00d7 gain (or "
    "plus in Add mode). Match level/sample alignment for deepest cancellation. The selected delay path "
    "intentionally delays 0\u20134096 samples while reported transport latency stays zero.";

// What the editor shares with the plug-in; each record outlives the editor's windows.
struct NullEditorHandles {
  std::shared_ptr<NullParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<effects::SignalLanes> lanes;
  std::shared_ptr<ResidualLevel> residual_level;
};

// The readout of a residual level cell (linear RMS): 20 log10(v) with two decimals and
// " dBFS" when v > 0, otherwise (0, negative, NaN) "−∞ dBFS".
std::string residual_text(float level);

// The cards and the footer at their fractions of the panel rectangle.
struct NullPanelLayout {
  gui::Rect alignment;  // card 1, titled
  gui::Rect detail;     // card 2, untitled: the signal-detail lanes
  gui::Rect residual;   // card 3, titled
  gui::Rect combine;    // card 4, titled
  gui::Rect footer;
};
NullPanelLayout null_panel_layout(gui::Rect panel);

// The two colours every card is painted with: the style's accent, and the product's
// secondary colour from the editor memory (the accent when none is stored yet).
struct CardColors {
  core::Color accent;
  core::Color second;
};
CardColors card_colors(const gui::Ui& ui);

// The main panel, as the product frame's content.
void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                const NullEditorHandles& handles);

// Every frame: the product frame with the main panel (the framework's editor hands the host
// the keyboard policy afterwards).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const NullEditorHandles& handles);

// The editor the plug-in hands the framework: window size from the persisted editor state.
std::unique_ptr<plugin::Editor> create_null_editor(NullEditorHandles handles);

}  // namespace brimholt::null
