// What the tremolo engine reads for one sample: the block's beat grid and host tempo and the
// parameters' smoothed values and switches. Built per sample by the plug-in's process and
// handed to PulseEngine::process by value. [audio thread]
#pragma once

#include <cstdint>
#include <optional>

namespace brimholt::pulse {

// Values of the `shape` parameter (LfoShape).
enum class LfoShape : std::uint8_t { Sine = 0, Triangle = 1, Square = 2 };

// Values of the `division` parameter (BeatDivision), index order.
enum class BeatDivision : std::uint8_t {
  Whole = 0,
  Half = 1,
  Quarter = 2,
  Eighth = 3,
  Sixteenth = 4,
  DottedEighth = 5,
  EighthTriplet = 6,
};
inline constexpr std::uint8_t kBeatDivisionCount = 7;

struct PulseSettings {
  bool beat_valid = false;          // the block's host beat position is usable
  double beat_position = 0.0;       // quarter-note beats at this sample; meaningless unless beat_valid
  std::optional<float> host_tempo;  // BPM, present only when the host reported a usable one
  float rate_hz = 4.0f;             // [0.05, 20], smoothed
  float depth = 0.5f;               // [0, 1], smoothed
  float stereo_phase_deg = 0.0f;    // [0, 180], smoothed
  float output_db = 0.0f;           // [-24, 12], smoothed
  bool sync = false;
  bool bypass = false;
  bool delta = false;
  LfoShape shape = LfoShape::Sine;
  BeatDivision division = BeatDivision::Quarter;
};

}  // namespace brimholt::pulse
