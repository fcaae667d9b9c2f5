// The tremolo's signal path, one stereo frame at a time: a low-frequency oscillator (sine,
// triangle or a 2 ms slewed square), free-running at `rate` or locked to the host's beat
// grid, cuts each channel's level by up to `depth`; the right channel runs a stereo phase
// ahead; the output gain follows, then the 5 ms bypass and delta crossfades against the dry
// input (a zero-delay core delay line). Results that are not normal numbers leave as 0.
//
// [audio thread] process and reset: noexcept, no allocation, no locks. Construction:
// [main thread, not processing] (the plug-in's constructor and initialize).
#pragma once

#include <cstdint>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_pulse/src/dsp/tremolo/pulse_settings.h"

namespace brimholt::pulse {

inline constexpr float kFallbackTempoBpm = 120.0f;
inline constexpr float kMinRateHz = 0.05f;
inline constexpr float kMaxRateHz = 20.0f;

// LFO cycle length in quarter-note beats of a division index (0..6; anything else reads as
// Whole).
float division_beats(BeatDivision division) noexcept;

class PulseEngine {
 public:
  // Engine rate max(sample_rate_hz, 1000) (NaN gives 1000), phase 0, tempo 120, square
  // values 0, square slew 1 / max(0.002 * rate, 1) per sample, a fresh zero-delay line.
  explicit PulseEngine(float sample_rate_hz);

  // Phase 0, tempo 120, square values 0, the delay line cleared with its crossfades
  // unprimed (the next frame takes bypass and delta at once). Rate and slew stay.
  void reset() noexcept;

  // One frame, input exactly as received (non-finite samples are silence in the wet path).
  core::StereoFrame process(core::StereoFrame input, const PulseSettings& settings) noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  float phase() const noexcept { return phase_; }  // left LFO phase of the next frame, [0, 1)
  float tempo() const noexcept { return tempo_; }  // last usable host tempo, BPM
  float square_step() const noexcept { return square_step_; }
  float square_left() const noexcept { return square_left_; }
  float square_right() const noexcept { return square_right_; }
  const core::DelayLine& delay_line() const noexcept { return delay_; }

 private:
  core::DelayLine delay_;
  float square_left_ = 0.0f;   // [0, 1]
  float square_right_ = 0.0f;  // [0, 1]
  float sample_rate_;          // Hz, at least 1000
  float phase_ = 0.0f;         // cycles, [0, 1)
  float tempo_ = kFallbackTempoBpm;
  float square_step_;
  // 10^(dB / 20) of the last output level seen: the level changes only while it is smoothed.
  float gain_db_ = 0.0f;
  float gain_ = 1.0f;
};

}  // namespace brimholt::pulse
