// The tuner's editor: inside the design system's product frame for "tuner", the header with
// its loudness readout, then three sections over the panel rectangle (at most 740 px high,
// at least 100): the concert A, window and source controls; the pitch readout the analysis
// view draws from the capture; freeze, the reset of analysis and meters and the status;
// and the output footer. It changes the sound only through the parameter setter and writes
// nothing shared but the two reset requests. [gui thread]
#pragma once

#include <memory>
#include <string_view>

#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_tuner/src/lib/tuner_params.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::tuner {

inline constexpr float kPanelHeightLimit = 740.0f;
inline constexpr std::string_view kDetectionTitle = "REFERENCE / DETECTION";
inline constexpr std::string_view kPitchTitle = "MONOPHONIC PITCH / CENTS";
inline constexpr std::string_view kMeasurementTitle = "MEASUREMENT / MONITOR";
inline constexpr std::string_view kResetText = "Reset analysis + meters";
inline constexpr std::string_view kFreezeHoverText = "Pause analysis and meters; dry audio continues unchanged.";
inline constexpr std::string_view kPausedText = "Analysis paused";
inline constexpr std::string_view kActiveText = "Direct dry \u00b7 zero latency";
inline constexpr std::string_view kStatusHoverText =
    "Audio always passes unchanged. Bypass pauses measurement; Freeze holds the display while measurement "
    "continues. Reset clears history on the next active audio block. Monophonic 50\u20131200 Hz detection; "
    "silence/unvoiced input has no invented result.";

// What the editor shares with the plug-in, and its own view of the capture.
struct TunerEditorHandles {
  std::shared_ptr<TunerParams> params;
  std::shared_ptr<core::MeterReadout> readout;
  std::shared_ptr<analysis::AnalysisShared> shared;
  std::unique_ptr<analysis::AnalysisView> view;  // made by create_tuner_editor when absent
};

// The three sections and the footer at their fractions of the panel rectangle.
struct TunerPanelLayout {
  gui::Rect detection;
  gui::Rect pitch;
  gui::Rect measurement;
  gui::Rect footer;
};
TunerPanelLayout tuner_panel_layout(gui::Rect panel);

void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                TunerEditorHandles& handles);
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, TunerEditorHandles& handles);
std::unique_ptr<plugin::Editor> create_tuner_editor(TunerEditorHandles handles);

}  // namespace brimholt::tuner
