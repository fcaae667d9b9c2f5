// The optical leveller's editor: inside the design system's product frame, the branded header
// and loudness readout, four section cards ("OPTICAL CHARACTER" with the two main knobs and the
// gain-reduction needle, "SIGNAL / OPTICAL ENVELOPE" with the compressors' history view,
// "WARMTH / MONITOR", "DETECTOR SOURCE") and the output footer. Every frame is drawn from the
// shared records; parameters change only through the framework's setter, one begin / set /
// end gesture per change. The panel keeps no state of its own (the needle keeps its position
// in GUI memory).
// [gui thread]
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_op6/src/lib/op6_params.h"
#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::op6 {

inline constexpr float kMainPanelHeight = 740.0f;  // the tallest the panel's area grows

inline constexpr std::string_view kCharacterTitle = "OPTICAL CHARACTER";
inline constexpr std::string_view kEnvelopeTitle = "SIGNAL / OPTICAL ENVELOPE";
inline constexpr std::string_view kWarmthTitle = "WARMTH / MONITOR";
inline constexpr std::string_view kDetectorTitle = "DETECTOR SOURCE";

inline constexpr std::string_view kInternalChoice = "Internal \u00b7 Main";
inline constexpr std::string_view kExternalChoice = "External \u00b7 Aux";
inline constexpr std::string_view kSidechainLabel = "Host-routed sidechain \u00b7 detection only";
inline constexpr std::string_view kNeedleId = "optical-vu";

// The records the editor shares with the plug-in (each a reference of the editor's own).
struct Op6EditorHandles {
  std::shared_ptr<Op6Params> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<Op6GainReductionCell> gain_reduction;
  std::shared_ptr<SignalHistory> history;
  std::shared_ptr<Op6DetectorPeakCell> detector_peak;
};

// The cards of the panel's area, as fractions of its width and height.
struct Op6PanelLayout {
  gui::Rect character;
  gui::Rect envelope;
  gui::Rect warmth;
  gui::Rect detector;
  gui::Rect footer;
};
Op6PanelLayout op6_panel_layout(gui::Rect area);

// The detector card's text for the detector cell: silent at -120 dBFS or below (and for NaN),
// else the peak with one decimal.
std::string detector_text(float detector_peak_db);

// The panel, top to bottom: header, loudness readout, the cards, the footer.
void op6_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Op6EditorHandles& handles);

// Once per frame: the product frame with the panel (the framework's editor then hands the
// host the keyboard policy).
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Op6EditorHandles& handles);

}  // namespace brimholt::op6
