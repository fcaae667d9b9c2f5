// K-weighting filter design for loudness measurement: the high-frequency shelf (head
// effect) followed by the revised low-frequency high-pass, designed for any sample rate.
// [any thread] Pure function; no allocation.
#pragma once

namespace brimholt::core {

// Two second-order sections, normalised so that a0 = 1. The high-pass numerator is
// always (1, -2, 1) and is not stored.
struct KWeighting {
  double shelf_b0, shelf_b1, shelf_b2, shelf_a1, shelf_a2;
  double highpass_a1, highpass_a2;
};

// sample_rate_hz > 0. At 48 kHz this reproduces the published reference coefficients.
KWeighting design_k_weighting(double sample_rate_hz) noexcept;

}  // namespace brimholt::core
