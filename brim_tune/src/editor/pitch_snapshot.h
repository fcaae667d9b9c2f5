// What the editor reads of the audio side once per frame: the pitch readouts of the display
// record as a snapshot in which a pitch that is not there is absent, and the detected key and
// scale of the scale-result cell when it is usable and the analysis is on. The panels draw
// from these two values only. [gui thread] Pure functions apart from the atomic loads of
// `read_pitch_snapshot`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brimholt::tune {

// The pitch-class names from C, for the note buttons, the key choices and the note readout.
inline constexpr std::array<std::string_view, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                      "F#", "G",  "G#", "A",  "A#", "B"};
// The scale names by scale value.
inline constexpr std::array<std::string_view, 3> kScaleNames = {"Major", "Minor", "Harmonic minor"};

// The display record's fields as one frame reads them.
struct PitchReading {
  float input_hz = 0.0f;
  float target_note = 0.0f;  // MIDI note number, 69 = A 440 Hz
  float predicted_hz = 0.0f;
  std::uint32_t latency_samples = 0;
  float latency_ms = 0.0f;
  float analysis_ms = 0.0f;
  float periodicity = 0.0f;  // [0, 1]
  bool engaged = false;
  bool tracker_left = true;
};

// One frame's view of the pitch: the three pitches are present only while a correction
// target exists (`engaged`) and the value is above 0 (NaN is not).
struct PitchSnapshot {
  std::optional<float> input_hz;
  std::optional<float> target_note;
  std::optional<float> predicted_hz;
  std::uint32_t latency_samples = 0;
  float latency_ms = 0.0f;
  float analysis_ms = 0.0f;
  float periodicity = 0.0f;
  bool engaged = false;
  bool tracker_left = true;
};

PitchSnapshot pitch_snapshot(const PitchReading& reading);

// The cell's value for "no result".
inline constexpr std::uint32_t kNoScaleResult = 0xFFFFFFFFu;

struct DetectedScale {
  int key = 0;    // 0 = C .. 11 = B
  int scale = 0;  // index into kScaleNames
  bool operator==(const DetectedScale&) const = default;
};

// The detected scale of `cell` (key in the high 16 bits, scale in the low 16): present only
// while `scale_detect` is on, the cell holds a result, the key is at most 11 and the scale at
// most 2.
std::optional<DetectedScale> detected_scale(std::uint32_t cell, bool scale_detect);

}  // namespace brimholt::tune
