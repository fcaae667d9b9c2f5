// The sub product's editor: one panel inside the design system's product frame: the branded
// header and loudness readout, four section cards placed by fixed fractions of one area
// (extraction knobs and the delta toggle, the bass and harmonic spectrum, the blend knobs, the
// signal monitor with its window button), the output footer, and the "Sub · measured stereo
// signal" window with the effects library's signal-detail lanes, opened from the monitor.
// Every frame is drawn from the shared records; parameters change only through the
// framework's setter, one begin / set / end gesture per change. [gui thread]
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_effects/src/lib/harmonic_spectrum.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_sub/src/lib/sub_params.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::sub {

inline constexpr float kMainAreaHeight = 740.0f;  // the tallest the panel's area grows
// The smallest window in which the extraction row's two full-size knobs fit side by side
// (narrower, the row is cut at its section's edge rather than wrapped or shrunk).
inline constexpr plugin::EditorSize kMinimumEditorSize{1340, 700};
inline constexpr float kExtractKnobDiameter = 170.0f;
inline constexpr float kBlendKnobDiameter = 76.0f;
inline constexpr float kMinSpectrumPlotHeight = 120.0f;
inline constexpr float kSpectrumPlotReserve = 42.0f;  // the legend and the caption
inline constexpr float kDeltaSpace = 18.0f;

inline constexpr std::string_view kExtractTitle = "EXTRACT / ENRICH";
inline constexpr std::string_view kSpectrumTitle = "BASS & HARMONIC SPECTRUM";
inline constexpr std::string_view kBlendTitle = "HARMONICS / BLEND";
inline constexpr std::string_view kMonitorTitle = "SIGNAL MONITOR";
inline constexpr std::string_view kDeltaHoverText = "Audition added bass and harmonics. Bypass returns the original.";
inline constexpr std::string_view kChainLabel = "Low-pass extraction \u2192 fundamental + second / third harmonics";
inline constexpr std::string_view kChainHoverText =
    "Amount adds the generated layer to the original. Amount zero leaves dry unchanged before Output. The spectrum "
    "compares original against generated layer \u00d7 Amount before Output and Bypass/Delta.";
inline constexpr std::string_view kSignalWindowButton = "Live stereo input / delivered output";
inline constexpr std::string_view kSignalWindowTitle = "Sub \u00b7 measured stereo signal";
inline constexpr gui::Vec2 kSignalWindowSize{1000.0f, 520.0f};
inline constexpr float kSignalWindowBodyHeight = 460.0f;
// The detector lanes the signal window shows (lanes 4 and 5 stay hidden).
inline constexpr std::array<std::string_view, 4> kDetectorLaneLabels = {
    "Original L", "Extracted bass L", "Generated harmonic layer L \u00b7 before Amount", "Delivered output L"};

// The records the editor shares with the plug-in (each a reference of the editor's own, so
// closing the editor never frees what the audio side uses), and the spectrum view's scratch.
struct SubEditorHandles {
  std::shared_ptr<SubParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<effects::HarmonicSpectrumCapture> spectrum;
  std::shared_ptr<effects::SignalLanes> lanes;
  std::shared_ptr<effects::HarmonicSpectrumWorkspace> workspace =
      std::make_shared<effects::HarmonicSpectrumWorkspace>();
};

// The sections of the panel's area as fractions of it.
struct SubPanelLayout {
  gui::Rect extract;
  gui::Rect spectrum;
  gui::Rect blend;
  gui::Rect monitor;
  gui::Rect footer;
};
SubPanelLayout sub_panel_layout(gui::Rect area);

// Where the signal window's open flag lives: the monitor section's content id with
// "sub-signal" (also the window's id).
gui::Id sub_signal_window_id();

// The window's body: the signal-detail view of the lanes with the four detector labels.
// No threshold is drawn, so `setter` is never used; the library asks for one.
void sub_signal_window_body(gui::Ui& ui, const effects::SignalLanes& lanes, const plugin::ParamSetter& setter);

// The panel, top to bottom: header, loudness readout, the sections, the footer.
void sub_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
               const SubEditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const SubEditorHandles& handles);

}  // namespace brimholt::sub
