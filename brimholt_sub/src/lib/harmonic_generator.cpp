#include "brimholt_sub/src/lib/harmonic_generator.h"

namespace brimholt::sub {

HarmonicGenerator::HarmonicGenerator(float sample_rate_hz) noexcept : sample_rate_(sample_rate_hz) {
  // A pass-through whose remembered rate (0) no design can produce, so the first set()
  // always designs.
  for (core::BiquadCoefficients& f : filters_) f.b0 = 1.0f;
}

void HarmonicGenerator::clear() noexcept {
  for (core::BiquadCoefficients& f : filters_) f.z1 = f.z2 = 0.0f;
  taps_ = {};
}

}  // namespace brimholt::sub
