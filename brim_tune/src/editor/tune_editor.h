// The pitch corrector's editor: inside the design system's product frame for "tune", the
// header with its loudness readout, then four titled sections over the panel rectangle (at
// most 740 px high, at least 100): the correction knobs with the stereo history, the
// detection and correction display, the target notes, the advanced and monitor controls; and
// the output footer. Each frame reads one pitch snapshot and the detected scale from the
// shared records; the sound changes only through the parameter setter and the reset of the
// detected-scale cell when an analysis starts. The framework's editor keeps the host keyboard
// policy after each frame. [gui thread]
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/dsp/engine/tune_display.h"
#include "brim_tune/src/editor/pitch_snapshot.h"
#include "brim_tune/src/lib/tune_params.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::tune {

inline constexpr float kPanelHeightLimit = 740.0f;
inline constexpr float kCorrectionKnobDiameter = 156.0f;
inline constexpr std::string_view kCorrectionTitle = "CORRECTION / REAL SIGNAL";
inline constexpr std::string_view kDetectionTitle = "REAL DETECTION / PREDICTED CORRECTION";
inline constexpr std::string_view kTargetNotesTitle = "TARGET NOTES";
inline constexpr std::string_view kAdvancedTitle = "ADVANCED / MONITOR";

inline constexpr std::string_view kRetuneSpeedHoverText =
    "Within-note correction speed: 100 immediate, 0 = 400 ms time constant before Humanize.";
inline constexpr std::string_view kNoteTransitionHoverText =
    "Target glide between accepted notes; separate from within-note Speed.";
inline constexpr std::string_view kCorrectionAmountHoverText =
    "Pitch-space correction strength, independent of audio Mix, transpose and modulation.";

// The four records the plug-in shares with its editor, in the order it hands them over.
struct TuneEditorHandles {
  std::shared_ptr<TuneDisplay> display;
  std::shared_ptr<ScaleResult> scale_result;
  std::shared_ptr<TuneParams> params;
  std::shared_ptr<core::MeterReadout> readout;
};

// The four sections and the footer at their fractions of the panel rectangle.
struct TunePanelLayout {
  gui::Rect correction;
  gui::Rect detection;
  gui::Rect target_notes;
  gui::Rect advanced;
  gui::Rect footer;
};
TunePanelLayout tune_panel_layout(gui::Rect panel);

// The main panel, run by the reference instrument editor inside the product frame.
void tune_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                     const TuneEditorHandles& handles, const PitchSnapshot& snapshot,
                     const std::optional<DetectedScale>& detected);

// One frame: the snapshot and the detected scale, then the product frame with the main panel.
void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const TuneEditorHandles& handles);

std::unique_ptr<plugin::Editor> create_tune_editor(TuneEditorHandles handles);

}  // namespace brimholt::tune
