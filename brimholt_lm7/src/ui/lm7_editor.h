// The detailed compressor's editor: inside the design system's product frame, the branded
// header and loudness readout, five section cards laid out as fractions of the panel's area
// (TRANSFER / ANTICIPATION, INPUT -> OUTPUT CURVE, ALIGNED SIGNAL / REDUCTION, TIMING /
// LEVEL, SIDECHAIN -> DETECTOR) and the output footer. Every frame is drawn from the shared
// records; parameters change only through the framework's setter, one begin / set / end
// gesture per change.
// [gui thread]
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_lm7/src/lib/lm7_params.h"
#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::lm7 {

inline constexpr float kMainPanelHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kTransferTitle = "TRANSFER / ANTICIPATION";
inline constexpr std::string_view kCurveTitle = "INPUT \u2192 OUTPUT CURVE";
inline constexpr std::string_view kSignalTitle = "ALIGNED SIGNAL / REDUCTION";
inline constexpr std::string_view kTimingTitle = "TIMING / LEVEL";
inline constexpr std::string_view kSidechainTitle = "SIDECHAIN \u2192 DETECTOR";
inline constexpr std::string_view kHistoryHover =
    "Drag amber guides to edit Threshold. Filtered/external detection may trigger independently of the main signal. "
    "Main audio has fixed 10 ms latency; Lookahead changes anticipation, not host latency.";

// Knob diameters where the cards have room; they shrink where a card is too small.
inline constexpr float kThresholdKnobDiameter = 148.0f;
inline constexpr float kKneeKnobDiameter = 64.0f;
inline constexpr float kTimingKnobDiameter = 76.0f;

// The records the editor shares with the plug-in (each a reference of the editor's own).
struct Lm7EditorHandles {
  std::shared_ptr<Lm7Params> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<bx4::SignalHistory> history;
  std::shared_ptr<Lm7GainReductionCell> gain_reduction;
  std::shared_ptr<Lm7DetectorCell> detector;
};

// The cards of the panel's area, as fractions of its width W and height H: two rows
// (0 .. 0.58 H and 0.60 .. 0.92 H) with columns 0 .. 0.32 W, 0.33 .. 0.65 W and 0.66 .. W
// (the bottom row's second card spans the last two), and the footer in the last 6 %.
struct Lm7PanelLayout {
  gui::Rect transfer;
  gui::Rect curve;
  gui::Rect signal;
  gui::Rect timing;
  gui::Rect sidechain;
  gui::Rect footer;
};
Lm7PanelLayout lm7_panel_layout(gui::Rect area);

// "Gain reduction -7.5 dB".
std::string gain_reduction_readout(float gain_reduction_db);

// The diameter of `count` knobs of `nominal` diameter side by side in `width`, with their
// labels no taller than `height`: the nominal one where they fit, never below the knob's own
// smallest.
float fitted_knob_diameter(float nominal, int count, float width, float height, float spacing);

// The panel, top to bottom: header, loudness readout, the cards, the footer.
void lm7_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Lm7EditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Lm7EditorHandles& handles);

}  // namespace brimholt::lm7
