// Cookbook biquad design, all in single precision.
#include "brimholt_core/src/biquad/biquad_design.h"

#include "brimholt_core/src/biquad/cookbook_terms.h"

#include <bit>
#include <cmath>

namespace brimholt::core {

namespace {

struct Clamped {
  float frequency, q, sample_rate;
};

Clamped clamp_inputs(float frequency_hz, float q, float sample_rate_hz) noexcept {
  const float fs = std::fmax(sample_rate_hz, 1000.0f);  // NaN -> 1000
  const float f_max = 0.49f * fs;
  // fmax/fmin would turn a NaN frequency into a bound; it stays NaN on purpose.
  float f = frequency_hz;
  if (f < 10.0f) f = 10.0f;
  if (f > f_max) f = f_max;
  return {f, std::fmax(q, 0.05f), fs};  // NaN Q -> 0.05
}

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

BiquadDesign design_clamped(BiquadShape shape, float f, float gain_db, float q, float fs) noexcept {
  const float w0 = f * 6.2831855f / fs;
  const float c = std::cos(w0);
  const float s = std::sin(w0);
  const float a = std::pow(10.0f, gain_db / 40.0f);
  const float alpha = s / (2.0f * q);
  const CookbookTerms<float> t = cookbook_terms(static_cast<std::uint8_t>(shape), c, alpha, a);
  return {t.b0 / t.a0, t.b1 / t.a0, t.b2 / t.a0, t.a1 / t.a0, t.a2 / t.a0};
}

}  // namespace

BiquadDesign biquad_design(BiquadShape shape, float frequency_hz, float gain_db, float q,
                           float sample_rate_hz) noexcept {
  const Clamped in = clamp_inputs(frequency_hz, q, sample_rate_hz);
  return design_clamped(shape, in.frequency, gain_db, in.q, in.sample_rate);
}

bool BiquadCoefficients::set(BiquadShape new_shape, float frequency_hz, float new_gain_db, float new_q,
                             float sample_rate_hz) noexcept {
  const Clamped in = clamp_inputs(frequency_hz, new_q, sample_rate_hz);
  if (new_shape == shape && same_bits(in.frequency, frequency) && same_bits(new_gain_db, gain_db) &&
      same_bits(in.q, q) && same_bits(in.sample_rate, sample_rate)) {
    return false;
  }
  const BiquadDesign d = design_clamped(new_shape, in.frequency, new_gain_db, in.q, in.sample_rate);
  b0 = d.b0;
  b1 = d.b1;
  b2 = d.b2;
  a1 = d.a1;
  a2 = d.a2;
  frequency = in.frequency;
  gain_db = new_gain_db;
  q = in.q;
  sample_rate = in.sample_rate;
  shape = new_shape;
  return true;
}

}  // namespace brimholt::core
