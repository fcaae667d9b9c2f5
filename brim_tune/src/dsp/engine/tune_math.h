// Small numeric helpers of the pitch corrector's engine.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <cmath>
#include <cstdint>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::tune {

// v limited to [lo, hi]; NaN reads as lo. Comparisons only, so it inlines where the
// library's fmin and fmax would stay calls.
inline float clamp_low_nan(float v, float lo, float hi) noexcept { return v > lo ? (v < hi ? v : hi) : lo; }

// sin(2 pi x) for a cycle fraction x in [0, 1), within 2e-7 of the exact value. Basic
// arithmetic only (an odd Taylor polynomial of degree 11 on a quarter cycle, reached by exact
// reductions), so every platform's build gives the same bits, and no library call.
inline float sin_cycle(float x) noexcept {
  // t in [-0.25, 0.25] with sin(2 pi t) = sin(2 pi x); each reduction is exact.
  const float t = x <= 0.25f ? x : (x <= 0.75f ? 0.5f - x : x - 1.0f);
  constexpr double kTwoPi = 6.283185307179586476925;
  constexpr double k3 = kTwoPi * kTwoPi * kTwoPi / 6.0;
  constexpr double k5 = k3 * kTwoPi * kTwoPi / 20.0;
  constexpr double k7 = k5 * kTwoPi * kTwoPi / 42.0;
  constexpr double k9 = k7 * kTwoPi * kTwoPi / 72.0;
  constexpr double k11 = k9 * kTwoPi * kTwoPi / 110.0;
  const float t2 = t * t;
  float p = static_cast<float>(-k11);
  p = p * t2 + static_cast<float>(k9);
  p = p * t2 + static_cast<float>(-k7);
  p = p * t2 + static_cast<float>(k5);
  p = p * t2 + static_cast<float>(-k3);
  p = p * t2 + static_cast<float>(kTwoPi);
  return p * t;
}

// A duration in samples: v rounded to the nearest integer, saturating (negative and NaN
// give 0).
inline std::uint64_t round_to_samples(float v) noexcept { return core::saturating_cast<std::uint64_t>(std::round(v)); }

}  // namespace brimholt::tune
