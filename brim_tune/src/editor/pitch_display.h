// The second section's content: the detected note in large type, the detected and predicted
// frequencies, the correction in cents, the frequency of the target path and a cents bar of
// +-100 cents with a marker at the correction; without a detected pitch a dash and whether
// the last correction is held. It shows the engine's own detection and prediction, not a
// measurement of the output, and keeps no state. [gui thread]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brim_tune/src/editor/pitch_snapshot.h"
#include "brimholt_core/src/design/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::tune {

inline constexpr std::string_view kPitchDisplayHoverText =
    "Detected input pitch and predicted correction path. Predicted pitch is not an independent output "
    "measurement. Breath and silence are not notes; Hold may retain a previous correction.";
inline constexpr std::string_view kCentsBarCaption =
    "\u00b1100 ct correction view \u00b7 larger corrections clip at edges";
inline constexpr std::string_view kNoPitchMark = "\u2014";
inline constexpr std::string_view kHoldingText = "Holding last correction";
inline constexpr std::string_view kNoPitchText = "No stable monophonic pitch";

// The cents bar maps this many cents to its full width; the marker stops at +-kCentsLimit.
inline constexpr float kCentsBarSpan = 220.0f;
inline constexpr float kCentsLimit = 100.0f;

// The nearest equal-tempered note number of `hz` (A4 = 440 Hz = 69, at least 1 Hz), halves
// rounded away from zero, saturated (NaN gives 0).
std::int32_t note_number(float hz);
// The note name followed by its octave ("A4", "C#3").
std::string note_text(float hz);

// The texts of a snapshot with a detected pitch; absent without one.
struct PitchTexts {
  std::string note;                        // "A4"
  std::string input;                       // "Input 430.0 Hz  →  predicted 440.0 Hz"
  std::string correction;                  // "Correction +39.8 cents"
  std::optional<std::string> target_path;  // "Target path 452.9 Hz", with a target note only
  float cents = 0.0f;                      // the correction, unclamped
};
std::optional<PitchTexts> pitch_texts(const PitchSnapshot& snapshot);

// The line under the dash when there is no detected pitch.
std::string_view no_pitch_text(const PitchSnapshot& snapshot);

// The cents bar of the display area `area`, and the x of `cents` on it (clamped to +-100).
gui::Rect cents_bar_rect(gui::Rect area);
float cents_bar_x(gui::Rect bar, float cents);

// Draws the display into the whole available space of `ui` (hover sensing only).
void pitch_display(gui::Ui& ui, const PitchSnapshot& snapshot, core::Color primary);

}  // namespace brimholt::tune
