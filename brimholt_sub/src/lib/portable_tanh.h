// tanh in single precision that gives the same bits on every platform: built from the basic
// IEEE operations only (the C libraries' tanhf differ in their last bits between Linux and
// Windows, and the generator's 10 Hz DC filter turns such differences into audible-level
// drift between the two builds). Evaluated in double precision and rounded once: within one
// unit in the last place of the exact value. Odd; +-1 from |x| = 9 on (where tanh rounds to
// 1); NaN stays NaN. [any thread] Pure function; real-time safe.
#pragma once

#include <cmath>

namespace brimholt::sub {

namespace detail {

// e^(-2a) - 1 for a >= 0, without cancellation for small a: -2a = k ln 2 + r with |r| at
// most ln 2 / 2, e^r - 1 from its Taylor series to r^13 (below 1e-17 relative), then
// scaled by 2^k.
inline double exp_minus_two_minus_one(double a) noexcept {
  constexpr double kLn2 = 0.6931471805599453;
  constexpr double kInvLn2 = 1.4426950408889634;
  const double y = -2.0 * a;
  const double k = std::nearbyint(y * kInvLn2);
  const double r = y - k * kLn2;
  double p = 1.0 / 6227020800.0;  // 1 / 13!
  constexpr double kInverseFactorials[] = {
      1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0,
      1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,      0.5,           1.0};
  for (double c : kInverseFactorials) p = p * r + c;
  const double em1 = p * r;  // e^r - 1
  if (k == 0.0) return em1;
  return std::ldexp(em1 + 1.0, static_cast<int>(k)) - 1.0;
}

}  // namespace detail

inline float portable_tanh(float x) noexcept {
  const float a = std::fabs(x);
  if (!(a < 9.0f)) return std::isnan(x) ? x : std::copysign(1.0f, x);
  const double em1 = detail::exp_minus_two_minus_one(static_cast<double>(a));
  const float t = static_cast<float>(-em1 / (2.0 + em1));
  return std::copysign(t, x);
}

}  // namespace brimholt::sub
