#include "brimholt_bx4/src/dsp/bx4_engine.h"

#include <algorithm>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::bx4 {

namespace {

constexpr float kDbPerOctave = 6.0205999132796239f;  // 20 log10(2)

float one_pole(float time_s, float rate) noexcept { return std::exp(-1.0f / (time_s * rate)); }

// An identity section that the first design always replaces (no shape has code 7).
core::BiquadCoefficients identity_filter() noexcept {
  core::BiquadCoefficients f;
  f.b0 = 1.0f;
  f.shape = static_cast<core::BiquadShape>(7);
  return f;
}

float hpf_corner_hz(std::int32_t index) noexcept {
  return index == 1 ? 60.0f : index == 2 ? 90.0f : 130.0f;
}

// Transposed direct form II on a detector sample; what is not a normal number becomes 0.
float run_filter(core::BiquadCoefficients& f, float d) noexcept {
  const float x = core::zero_if_not_normal(d);
  const float y = core::zero_if_not_normal(f.b0 * x + f.z1);
  f.z1 = core::zero_if_not_normal(f.b1 * x - f.a1 * y + f.z2);
  f.z2 = core::zero_if_not_normal(f.b2 * x - f.a2 * y);
  return y;
}

}  // namespace

Bx4Engine::Bx4Engine(float sample_rate_hz)
    : delay_(sample_rate_hz, 0),
      filter_left_(identity_filter()),
      filter_right_(identity_filter()),
      sample_rate_(sample_rate_hz),
      attack_coefficient_(one_pole(0.001f, sample_rate_hz)),
      release_coefficient_(one_pole(0.1f, sample_rate_hz)),
      rms_coefficient_(one_pole(0.3f, sample_rate_hz)) {}

void Bx4Engine::reset() noexcept {
  gain_ = 1.0f;
  detector_level_ = 0.0f;
  input_mean_square_ = 0.0f;
  output_mean_square_ = 0.0f;
  filter_left_.z1 = filter_left_.z2 = 0.0f;
  filter_right_.z1 = filter_right_.z2 = 0.0f;
  delay_.reset();
}

Bx4Frame Bx4Engine::process(Bx4Frame input, std::optional<Bx4Frame> sidechain, const Bx4Settings& s) noexcept {
  const float in_l = core::zero_if_not_normal(input.left);
  const float in_r = core::zero_if_not_normal(input.right);

  // 1. Timing coefficients, only when a time changed (a NaN always counts as a change).
  if (!(s.attack_ms == attack_ms_)) {
    attack_ms_ = s.attack_ms;
    attack_coefficient_ = one_pole(std::max(s.attack_ms, 0.05f) / 1000.0f, sample_rate_);
  }
  if (!(s.release_ms == release_ms_)) {
    release_ms_ = s.release_ms;
    release_coefficient_ = one_pole(std::max(s.release_ms, 1.0f) / 1000.0f, sample_rate_);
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
      const float corner = hpf_corner_hz(s.sidechain_hpf);
      filter_left_.set(core::BiquadShape::HighPass, corner, 0.0f, kHpfQ, sample_rate_);
      filter_right_.set(core::BiquadShape::HighPass, corner, 0.0f, kHpfQ, sample_rate_);
      designed_hpf_ = s.sidechain_hpf;
    }
    d_l = run_filter(filter_left_, d_l);
    d_r = run_filter(filter_right_, d_r);
  }

  // 4-5. Level and the static curve.
  detector_level_ = (std::fabs(d_l) + std::fabs(d_r)) * 0.5f;
  if (!(s.threshold_db == knee_threshold_db_)) {
    knee_threshold_db_ = s.threshold_db;
    knee_floor_ = fast_exp2((s.threshold_db - 2.0f) / kDbPerOctave);
  }
  float target = 1.0f;
  // Below the knee (a little margin for the rounding of the floor) the curve gives 0 dB.
  if (!(detector_level_ < knee_floor_ * 0.999f)) {
    const float floored = detector_level_ > kLevelFloor ? detector_level_ : kLevelFloor;  // NaN floors too
    const float level_db = kDbPerOctave * fast_log2(floored);                               // 20 log10
    const float reduction_db = bx4_static_reduction_db(level_db, s.threshold_db, s.ratio);
    if (reduction_db != 0.0f) target = fast_exp2(reduction_db / kDbPerOctave);  // 10^(dB / 20)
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
