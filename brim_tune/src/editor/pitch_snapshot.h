// What the editor reads of the audio side once per frame: the pitch readouts of the display
// record as a snapshot in which a pitch that is not there is absent, and the detected key and
// scale of the detected-scale cell when it is usable and the analysis is on. The panels draw
// from these two values only. [gui thread] Each field of the record is loaded once, without
// locks, so the fields of one snapshot may come from different audio blocks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/dsp/engine/tune_display.h"

namespace brimholt::tune {

// The pitch-class names from C, for the note buttons, the key choices and the note readout.
inline constexpr std::array<std::string_view, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                      "F#", "G",  "G#", "A",  "A#", "B"};
// The scale names by scale value.
inline constexpr std::array<std::string_view, kScaleCount> kScaleNames = {"Major", "Minor", "Harmonic minor"};

// One frame's view of the pitch: the three pitches are present only while a correction
// target exists (`engaged`) and the value is above 0 (NaN is not).
struct PitchSnapshot {
  std::optional<float> input_hz;
  std::optional<float> target_note;  // MIDI note number, 69 = A 440 Hz
  std::optional<float> predicted_hz;
  std::uint32_t latency_samples = 0;
  float latency_ms = 0.0f;
  float analysis_ms = 0.0f;
  float periodicity = 0.0f;  // [0, 1]
  bool engaged = false;
  bool tracker_left = true;
};

PitchSnapshot pitch_snapshot(const TuneDisplay& display);

// The detected key and scale shown this frame: the cell's value when it is usable and the
// analysis (`scale_detect`) is on; absent otherwise.
using DetectedScale = KeyScale;
std::optional<DetectedScale> detected_scale(std::int32_t cell, bool scale_detect);

}  // namespace brimholt::tune
