// The third section's content: which pitch classes the corrector may aim at. Mode buttons
// (chromatic, key / scale, custom), the key and scale drop-downs, the scale analysis button,
// the twelve note buttons lit for the notes targeted now, and after a finished analysis its
// result with a button that adopts it as an editable key and scale. Every choice is a
// parameter written through the setter; the one other write is the reset of the
// detected-scale cell when an analysis starts. [gui thread] No state of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/editor/pitch_snapshot.h"
#include "brim_tune/src/lib/tune_params.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::tune {

inline constexpr std::string_view kChromaticText = "Chromatic";
inline constexpr std::string_view kKeyScaleText = "Key / scale";
inline constexpr std::string_view kCustomText = "Custom";
inline constexpr std::string_view kAnalyzeText = "Analyze scale";
inline constexpr std::string_view kAdoptText = "Use as editable scale";
inline constexpr std::string_view kListeningHelp =
    "Listening for 4.6 s of voiced notes. Analysis finishes once and remains active with the editor closed; "
    "ambiguous performances cannot uniquely identify a key.";
inline constexpr std::string_view kTargetHelp =
    "Key / scale follows host automation. Clicking a note enters Custom. An empty Custom mask disables "
    "correction, not transpose.";
// The note buttons' size.
inline constexpr float kNoteButtonWidth = 44.0f;
inline constexpr float kNoteButtonHeight = 32.0f;

// The mode the parameters are in (they stay the one source of truth).
enum class TargetMode { Analysis, Chromatic, KeyScale, Custom };
TargetMode target_mode(const TuneParams& p);

// The notes targeted now: the detected scale's when one is shown, else every note in
// chromatic mode, else the key and scale in key / scale mode, else the custom notes.
NoteMask target_mask(const TuneParams& p, const std::optional<DetectedScale>& detected);

// "Analysis complete · A Minor is active".
std::string analysis_complete_text(DetectedScale detected);

// The mode buttons, the key and scale drop-downs and the analysis button, in a row.
void scale_mode_row(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter, ScaleResult& result);
// The twelve note buttons lit by `mask`; a click makes the shown notes, with that one
// toggled, the custom set.
void note_buttons(gui::Ui& ui, const NoteMask& mask, const TuneParams& p, const plugin::ParamSetter& setter);
// The finished analysis and its adopt button.
void analysis_result_row(gui::Ui& ui, DetectedScale detected, const TuneParams& p, const plugin::ParamSetter& setter);

// The whole section content, top to bottom.
void target_notes_panel(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter, ScaleResult& result,
                        const std::optional<DetectedScale>& detected);

}  // namespace brimholt::tune
