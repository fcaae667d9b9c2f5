// Single-precision cookbook biquad design with change detection: products call set() per
// sample or per block with smoothed parameters and pay for the trigonometry only when the
// clamped inputs changed. The owner runs the section itself in transposed direct form II
// on z1 and z2:  y = b0*x + z1;  z1 = b1*x - a1*y + z2;  z2 = b2*x - a2*y.
// [any thread] Pure computation; no allocation, no locks; real-time safe.
#pragma once

#include <cmath>
#include <cstdint>

#include "brimholt_core/src/numeric/normal_bits.h"

namespace brimholt::core {

enum class BiquadShape : std::uint8_t {
  HighPass = 0,
  LowShelf = 1,
  Peak = 2,
  HighShelf = 3,
  LowPass = 4,
  Notch = 5,
  BandPass = 6,  // constant 0 dB peak gain
};

struct BiquadDesign {
  float b0, b1, b2, a1, a2;  // normalised by a0
};

// Cookbook design. Inputs are clamped first: rate at least 1000 Hz (NaN counts as 1000),
// frequency to [10, 0.49 * rate] (NaN stays NaN), Q at least 0.05 (NaN counts as 0.05).
// Only the shelves and the peak use gain_db.
BiquadDesign biquad_design(BiquadShape shape, float frequency_hz, float gain_db, float q,
                           float sample_rate_hz) noexcept;

struct BiquadCoefficients {
  float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;  // feed-forward, divided by a0
  float a1 = 0.0f, a2 = 0.0f;             // feedback, divided by a0
  float z1 = 0.0f, z2 = 0.0f;             // section state, owned by the caller's filter loop
  float frequency = 0.0f;                 // clamped frequency of the last design, Hz
  float gain_db = 0.0f;                   // gain of the last design, dB (not clamped)
  float q = 0.0f;                         // clamped Q of the last design
  float sample_rate = 0.0f;               // clamped sample rate of the last design, Hz
  BiquadShape shape = BiquadShape::HighPass;

  // Redesigns when the clamped inputs differ bit for bit from the stored ones (so -0 and
  // +0 dB differ and a repeated NaN does not) and returns whether it did. z1, z2 are kept.
  // An all-zero record always designs on its first call.
  bool set(BiquadShape new_shape, float frequency_hz, float new_gain_db, float new_q, float sample_rate_hz) noexcept;
};

// One sample through the section in transposed direct form II, flushing the output and both
// state words: what is not a normal finite number (zero, subnormal, infinite, NaN) becomes
// +0, so a filter in a feedback loop never holds or returns a NaN or a denormal.
inline float biquad_step_flushed(BiquadCoefficients& c, float x) noexcept {
  const float y = zero_if_not_normal(c.b0 * x + c.z1);
  c.z1 = zero_if_not_normal(c.b1 * x - c.a1 * y + c.z2);
  c.z2 = zero_if_not_normal(c.b2 * x - c.a2 * y);
  return y;
}

}  // namespace brimholt::core
