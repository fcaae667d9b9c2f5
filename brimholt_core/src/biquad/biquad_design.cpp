// Cookbook biquad design, all in single precision.
#include "brimholt_core/src/biquad/biquad_design.h"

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
  float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
  switch (shape) {
    case BiquadShape::HighPass:
      b0 = (1.0f + c) / 2.0f;
      b1 = -(1.0f + c);
      b2 = (1.0f + c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case BiquadShape::LowShelf: {
      const float k = 2.0f * std::sqrt(a) * alpha;
      b0 = a * ((a + 1.0f) - (a - 1.0f) * c + k);
      b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c);
      b2 = a * ((a + 1.0f) - (a - 1.0f) * c - k);
      a0 = (a + 1.0f) + (a - 1.0f) * c + k;
      a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * c);
      a2 = (a + 1.0f) + (a - 1.0f) * c - k;
      break;
    }
    case BiquadShape::Peak:
      b0 = 1.0f + alpha * a;
      b1 = -2.0f * c;
      b2 = 1.0f - alpha * a;
      a0 = 1.0f + alpha / a;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha / a;
      break;
    case BiquadShape::HighShelf: {
      const float k = 2.0f * std::sqrt(a) * alpha;
      b0 = a * ((a + 1.0f) + (a - 1.0f) * c + k);
      b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c);
      b2 = a * ((a + 1.0f) + (a - 1.0f) * c - k);
      a0 = (a + 1.0f) - (a - 1.0f) * c + k;
      a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c);
      a2 = (a + 1.0f) - (a - 1.0f) * c - k;
      break;
    }
    case BiquadShape::LowPass:
      b0 = (1.0f - c) / 2.0f;
      b1 = 1.0f - c;
      b2 = (1.0f - c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case BiquadShape::Notch:
      b0 = 1.0f;
      b1 = -2.0f * c;
      b2 = 1.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case BiquadShape::BandPass:
      b0 = alpha;
      b1 = 0.0f;
      b2 = -alpha;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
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
