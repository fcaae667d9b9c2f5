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
#include <algorithm>
#include <optional>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_bx4/src/dsp/fast_math.h"

namespace brimholt::bx4 {

// One sample's settings, built by the plug-in from its (smoothed) parameters.
struct Bx4Settings {
  float sidechain_mix = 1.0f;      // [0, 1] detector blend main -> aux, clamped here
  std::int32_t sidechain_hpf = 0;  // 0 off, 1 60 Hz, 2 90 Hz, 3 130 Hz; other values skip the filter
  float threshold_db = 0.0f;       // [-20, 20]
  float ratio = 4.0f;              // [2, 10]
  float attack_ms = 1.0f;          // [0.1, 30]; below 0.05 counts as 0.05
  float release_ms = 100.0f;       // [50, 1200]; below 1 counts as 1
  float makeup_db = 0.0f;          // [-15, 15]
  float mix = 1.0f;                // [0, 1] dry -> compressed, clamped here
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

namespace detail {

inline constexpr float kDbPerOctave = 6.0205999132796239f;  // 20 log10(2)

inline float one_pole(float time_s, float rate) noexcept { return std::exp(-1.0f / (time_s * rate)); }

inline float hpf_corner_hz(std::int32_t index) noexcept { return index == 1 ? 60.0f : index == 2 ? 90.0f : 130.0f; }

// Transposed direct form II on a detector sample; what is not a normal number becomes 0.
inline float run_filter(core::BiquadCoefficients& f, float d) noexcept {
  const float x = core::zero_if_not_normal(d);
  const float y = core::zero_if_not_normal(f.b0 * x + f.z1);
  f.z1 = core::zero_if_not_normal(f.b1 * x - f.a1 * y + f.z2);
  f.z2 = core::zero_if_not_normal(f.b2 * x - f.a2 * y);
  return y;
}

}  // namespace detail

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
  float gain() const noexcept { return gain_; }                      // smoothed VCA gain, no makeup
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

// Inline so that the plug-in's sample loop keeps the engine's state in registers.
inline Bx4Frame Bx4Engine::process(Bx4Frame input, std::optional<Bx4Frame> sidechain, const Bx4Settings& s) noexcept {
  const float in_l = core::zero_if_not_normal(input.left);
  const float in_r = core::zero_if_not_normal(input.right);

  // 1. Timing coefficients, only when a time changed (a NaN always counts as a change).
  if (!(s.attack_ms == attack_ms_)) {
    attack_ms_ = s.attack_ms;
    attack_coefficient_ = detail::one_pole(std::max(s.attack_ms, 0.05f) / 1000.0f, sample_rate_);
  }
  if (!(s.release_ms == release_ms_)) {
    release_ms_ = s.release_ms;
    release_coefficient_ = detail::one_pole(std::max(s.release_ms, 1.0f) / 1000.0f, sample_rate_);
  }

  // 2. Detector source: the main input, or its blend with the sidechain.
  float d_l = in_l;
  float d_r = in_r;
  if (s.sidechain_active && sidechain) {
    const float g = std::clamp(s.sidechain_mix, 0.0f, 1.0f);
    d_l = (1.0f - g) * in_l + g * core::zero_if_not_normal(sidechain->left);
    d_r = (1.0f - g) * in_r + g * core::zero_if_not_normal(sidechain->right);
  }

  // 3. The detector high-pass; it never touches the audible signal.
  if (s.sidechain_hpf >= 1 && s.sidechain_hpf <= 3) {
    if (s.sidechain_hpf != designed_hpf_) {  // the rate only changes with a new engine
      const float corner = detail::hpf_corner_hz(s.sidechain_hpf);
      filter_left_.set(core::BiquadShape::HighPass, corner, 0.0f, kHpfQ, sample_rate_);
      filter_right_.set(core::BiquadShape::HighPass, corner, 0.0f, kHpfQ, sample_rate_);
      designed_hpf_ = s.sidechain_hpf;
    }
    d_l = detail::run_filter(filter_left_, d_l);
    d_r = detail::run_filter(filter_right_, d_r);
  }

  // 4-5. Level and the static curve.
  detector_level_ = (std::fabs(d_l) + std::fabs(d_r)) * 0.5f;
  if (!(s.threshold_db == knee_threshold_db_)) {
    knee_threshold_db_ = s.threshold_db;
    knee_floor_ = fast_exp2((s.threshold_db - 2.0f) / detail::kDbPerOctave);
  }
  float target = 1.0f;
  // Below the knee (a little margin for the rounding of the floor) the curve gives 0 dB.
  if (!(detector_level_ < knee_floor_ * 0.999f)) {
    const float floored = detector_level_ > kLevelFloor ? detector_level_ : kLevelFloor;  // NaN floors too
    const float level_db = detail::kDbPerOctave * fast_log2(floored);                     // 20 log10
    const float reduction_db = bx4_static_reduction_db(level_db, s.threshold_db, s.ratio);
    if (reduction_db != 0.0f) target = fast_exp2(reduction_db / detail::kDbPerOctave);  // 10^(dB / 20)
  }

  // 6. Gain smoothing: release while the gain rises (or holds), attack while it falls.
  const float c = gain_ > target ? attack_coefficient_ : release_coefficient_;
  gain_ = (1.0f - c) * target + c * gain_;

  // 7. Wet path: makeup into the soft clip.
  if (!(s.makeup_db == makeup_db_)) {
    makeup_db_ = s.makeup_db;
    makeup_gain_ = std::pow(10.0f, s.makeup_db / 20.0f);
  }
  const float vca = makeup_gain_ * gain_;
  const float wet_l = soft_clip_07(vca * in_l);
  const float wet_r = soft_clip_07(vca * in_r);

  // 8-9. Dry path (no delay) and the crossfades.
  const core::StereoFrame dry = delay_.push({in_l, in_r});
  const core::CrossfadeMix fade = delay_.advance_mix(s.bypass, s.delta);

  // 10-11. Parallel mix, then delta and bypass against the dry path.
  const float u = std::clamp(s.mix, 0.0f, 1.0f);
  const float mixed_l = (1.0f - u) * in_l + u * wet_l;
  const float mixed_r = (1.0f - u) * in_r + u * wet_r;
  const Bx4Frame out{core::delay_output(mixed_l, dry.left, fade), core::delay_output(mixed_r, dry.right, fade)};

  // 12. Meters.
  const float k = rms_coefficient_;
  // Long silence would leave the averages subnormal: they flush to 0.
  input_mean_square_ =
      core::zero_if_not_normal(k * input_mean_square_ + (1.0f - k) * (in_l * in_l + in_r * in_r) * 0.5f);
  output_mean_square_ = core::zero_if_not_normal(k * output_mean_square_ +
                                                 (1.0f - k) * (out.left * out.left + out.right * out.right) * 0.5f);
  return out;
}

}  // namespace brimholt::bx4
