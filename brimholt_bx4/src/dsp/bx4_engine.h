// The bus compressor's per-sample signal path: a stereo-linked VCA compressor with a 4 dB
// soft knee whose detector can blend in an external sidechain and high-pass it, separate
// attack and release smoothing of the gain, makeup into a soft clip, a parallel mix, and the
// bypass and delta crossfades against the (undelayed) dry path. It also keeps the 300 ms
// input and output mean squares and the detector level the plug-in publishes.
// Construction: [main thread, not processing]. process and reset: [audio thread], noexcept,
// no allocation, no locks.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_bx4/src/dsp/fast_math.h"

namespace brimholt::bx4 {

// One sample's settings, built by the plug-in from its (smoothed) parameters.
struct Bx4Settings {
  float sidechain_mix = 1.0f;    // [0, 1] detector blend main -> aux, clamped here
  std::int32_t sidechain_hpf = 0;  // 0 off, 1 60 Hz, 2 90 Hz, 3 130 Hz; other values skip the filter
  float threshold_db = 0.0f;     // [-20, 20]
  float ratio = 4.0f;            // [2, 10]
  float attack_ms = 1.0f;        // [0.1, 30]; below 0.05 counts as 0.05
  float release_ms = 100.0f;     // [50, 1200]; below 1 counts as 1
  float makeup_db = 0.0f;        // [-15, 15]
  float mix = 1.0f;              // [0, 1] dry -> compressed, clamped here
  bool sidechain_active = false;
  bool bypass = false;
  bool delta = false;
};

struct Bx4Frame {
  float left = 0.0f;
  float right = 0.0f;
};

// The soft clip after makeup: linear below 0.7, then 0.7 + 0.3 * tanh(|y| - 0.7) with the
// sign of y, so the output never exceeds 1 in magnitude. A NaN stays NaN.
inline float soft_clip_07(float y) noexcept {
  const float a = std::fabs(y);
  if (!(a >= 0.7f)) return y;
  return std::copysign(0.7f + 0.3f * fast_tanh_positive(a - 0.7f), y);
}

// The static curve: gain change in dB (0 or negative) for a detector level in dB.
inline float bx4_static_reduction_db(float level_db, float threshold_db, float ratio) noexcept {
  const float slope = 1.0f - 1.0f / ratio;
  if (level_db < threshold_db - 2.0f) return 0.0f;
  if (level_db > threshold_db + 2.0f) return -(level_db - threshold_db) * slope;
  const float over = level_db - threshold_db + 2.0f;
  return -over * over * slope * 0.125f;
}

class Bx4Engine {
 public:
  static constexpr float kHpfQ = 0.707f;
  static constexpr float kLevelFloor = 1e-10f;

  // For the engine rate `sample_rate_hz` (the plug-in passes max(host rate, 1000)).
  explicit Bx4Engine(float sample_rate_hz);

  // One sample. `sidechain` is present only when the block has a usable auxiliary pair.
  // Inputs that are not normal numbers (NaN, infinities, subnormals) are read as 0.
  Bx4Frame process(Bx4Frame input, std::optional<Bx4Frame> sidechain, const Bx4Settings& s) noexcept;

  // Gain 1, detector and mean squares 0, filter states 0 (coefficients kept), dry path
  // cleared with its crossfades unset. The timing coefficients stay.
  void reset() noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  float gain() const noexcept { return gain_; }                    // smoothed VCA gain, no makeup
  float detector_level() const noexcept { return detector_level_; }  // linear, last sample
  float input_mean_square() const noexcept { return input_mean_square_; }
  float output_mean_square() const noexcept { return output_mean_square_; }
  float attack_coefficient() const noexcept { return attack_coefficient_; }
  float release_coefficient() const noexcept { return release_coefficient_; }
  float rms_coefficient() const noexcept { return rms_coefficient_; }
  const core::BiquadCoefficients& filter_left() const noexcept { return filter_left_; }
  const core::DelayLine& dry() const noexcept { return delay_; }

 private:
  core::DelayLine delay_;
  core::BiquadCoefficients filter_left_;
  core::BiquadCoefficients filter_right_;
  float input_mean_square_ = 0.0f;
  float output_mean_square_ = 0.0f;
  float sample_rate_;
  float gain_ = 1.0f;
  float attack_ms_ = 1.0f;
  float release_ms_ = 100.0f;
  float attack_coefficient_;
  float release_coefficient_;
  float detector_level_ = 0.0f;
  float rms_coefficient_;
  // The makeup gain of the last makeup value seen (the power runs only when it changes).
  float makeup_db_ = 0.0f;
  float makeup_gain_ = 1.0f;
  // The detector level below which the curve gives no reduction, for the last threshold
  // seen: levels under it skip the logarithm.
  float knee_threshold_db_ = 0.0f;
  float knee_floor_ = std::pow(10.0f, -2.0f / 20.0f);
  // The high-pass index the filters were last designed for (0: none yet at this rate).
  std::int32_t designed_hpf_ = 0;
};

}  // namespace brimholt::bx4
