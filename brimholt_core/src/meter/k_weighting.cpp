// K-weighting filter design: both sections come from their analogue prototypes through the
// bilinear transform with the centre frequency prewarped, so every rate gets the same curve.
#include "brimholt_core/src/meter/k_weighting.h"

#include <cmath>
#include <numbers>

namespace brimholt::core {

namespace {

// tan of the prewarped half angle of a prototype frequency. At very low rates a prototype
// frequency can lie at or above Nyquist; the angle is then held just below pi/2, which keeps
// the section stable (the bilinear transform maps every positive w to a stable filter).
double prewarp(double frequency_hz, double sample_rate_hz) {
  const double angle = std::numbers::pi * frequency_hz / sample_rate_hz;
  return std::tan(std::fmin(angle, 0.49 * std::numbers::pi));
}

}  // namespace

KWeighting design_k_weighting(double sample_rate_hz) noexcept {
  // Analogue prototype of the shelf: centre frequency, gain and Q that reproduce the
  // reference 48 kHz section.
  constexpr double kShelfHz = 1681.974450955533;
  constexpr double kShelfGainDb = 3.999843853973347;
  constexpr double kShelfQ = 0.7071752369554196;
  // Exponent that places the shelf's mid band gain of the reference section.
  constexpr double kShelfBandExponent = 0.4996667741545416;
  // High-pass prototype.
  constexpr double kHighpassHz = 38.13547087602444;
  constexpr double kHighpassQ = 0.5003270373238773;

  KWeighting k{};
  {
    const double w = prewarp(kShelfHz, sample_rate_hz);
    const double vh = std::pow(10.0, kShelfGainDb / 20.0);
    const double vb = std::pow(vh, kShelfBandExponent);
    const double a0 = 1.0 + w / kShelfQ + w * w;
    k.shelf_b0 = (vh + vb * w / kShelfQ + w * w) / a0;
    k.shelf_b1 = 2.0 * (w * w - vh) / a0;
    k.shelf_b2 = (vh - vb * w / kShelfQ + w * w) / a0;
    k.shelf_a1 = 2.0 * (w * w - 1.0) / a0;
    k.shelf_a2 = (1.0 - w / kShelfQ + w * w) / a0;
  }
  {
    const double w = prewarp(kHighpassHz, sample_rate_hz);
    const double a0 = 1.0 + w / kHighpassQ + w * w;
    k.highpass_a1 = 2.0 * (w * w - 1.0) / a0;
    k.highpass_a2 = (1.0 - w / kHighpassQ + w * w) / a0;
  }
  return k;
}

}  // namespace brimholt::core
