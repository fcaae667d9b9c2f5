// The transient shaper's signal path.
#include "brimholt_whack/src/dsp/transient/transient_engine.h"

#include <cmath>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::whack {

namespace {

float engine_rate(float sample_rate_hz) { return sample_rate_hz > kMinEngineRate ? sample_rate_hz : kMinEngineRate; }

// max(v, floor) with a NaN v giving the floor, as std::fmax does, without its library call.
float at_least(float v, float floor) noexcept { return v > floor ? v : floor; }

// One follower step: rises with rise_s, falls with fall_s, both decided on the old value.
float follow(float envelope, float a, float rise_s, float fall_s, float rate) noexcept {
  const float time = a > envelope ? rise_s : fall_s;
  const float g = std::exp(-1.0f / (time * rate));
  return a * (1.0f - g) + envelope * g;
}

float attack_curve(float tr, std::uint8_t shape) noexcept {
  if (shape == 0) return tr * tr;
  if (shape == 1) return tr;
  return std::sqrt(tr);
}

float sustain_curve(float slow, std::uint8_t shape) noexcept {
  if (shape == 1) return slow;
  if (shape == 2) return std::sqrt(slow);
  return slow * std::sqrt(slow);  // the 1.5 power
}

}  // namespace

float guard_sample(float w, std::uint8_t guard) noexcept {
  if (guard == 0) return w;
  if (guard == 2) {
    const float m = std::fabs(w);
    if (!(m > kLimitKnee)) return w;
    const float e = m - kLimitKnee;
    return std::copysign(kLimitKnee + 0.05f * e / (e + 0.05f), w);
  }
  if (w > 1.0f) return 1.0f;
  if (w < -1.0f) return -1.0f;
  return w;  // a NaN stays, for the output rule to silence
}

TransientDetector::TransientDetector(float sample_rate_hz) : sample_rate_(engine_rate(sample_rate_hz)) {}

[[gnu::flatten]] float TransientDetector::process(float x, const ShaperControls& c) noexcept {
  const float a = std::fabs(x);
  const float ta = at_least(c.attack_duration_ms * 0.001f, kMinAttackSeconds);
  const float ts = at_least(c.sustain_duration_ms * 0.001f, kMinSustainSeconds);
  fast_ = follow(fast_, a, 0.1f * ta, ta, sample_rate_);
  slow_ = follow(slow_, a, 0.2f * ts, ts, sample_rate_);

  const float difference = fast_ - slow_;
  const float tr = difference > 0.0f ? difference : 0.0f;  // NaN gives 0
  const float h = c.sensitivity * 0.5f;
  float det = 0.0f;
  if (fast_ > h) {
    det = at_least((fast_ - h) / (1.0f - h + 0.001f), 0.0f);
    if (det > 1.0f) det = 1.0f;
  }

  const float attack_term = det * attack_curve(tr, c.attack_shape);
  const float sustain_term = sustain_curve(slow_, c.sustain_shape);
  float g = 1.0f + 2.0f * c.attack * attack_term + 1.5f * c.sustain * sustain_term;
  if (!(g > 0.0f)) g = 0.0f;  // never negative; NaN gives 0
  return guard_sample(g * x, c.guard);
}

TransientEngine::TransientEngine(float sample_rate_hz)
    : dry_(engine_rate(sample_rate_hz), 0), left_(sample_rate_hz), right_(sample_rate_hz) {}

void TransientEngine::reset() noexcept {
  left_.reset();
  right_.reset();
  dry_.reset();
}

[[gnu::flatten]] core::StereoFrame TransientEngine::process_frame(core::StereoFrame input,
                                                                  const ShaperControls& c) noexcept {
  const core::StereoFrame x{core::finite_or_zero(input.left), core::finite_or_zero(input.right)};
  // Both detectors are inlined here (flatten), so the two channels' work can overlap.
  const float wet_left = left_.process(x.left, c);
  const float wet_right = right_.process(x.right, c);
  const core::StereoFrame dry = dry_.push(x);
  const core::CrossfadeMix mix = dry_.advance_mix(c.bypass, c.delta);
  const float mixed_left = ((wet_left - x.left) * c.mix + x.left) * c.output_gain;
  const float mixed_right = ((wet_right - x.right) * c.mix + x.right) * c.output_gain;
  return {core::delay_output(mixed_left, dry.left, mix), core::delay_output(mixed_right, dry.right, mix)};
}

}  // namespace brimholt::whack
