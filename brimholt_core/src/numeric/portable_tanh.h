// tanh in single precision that gives the same bits on every platform: built from the basic
// IEEE operations only (the C libraries' tanhf differ in their last bits between Linux and
// Windows, and a product's filters can turn such differences into audible-level drift
// between the two builds). Evaluated in double precision and rounded once: within one unit
// in the last place of the exact value. Odd; +-1 from |x| = 9 on (where tanh rounds to 1);
// NaN stays NaN.
// portable_tanh_pair and tanh_lanes take the same steps in the same order on two double
// lanes, so every value comes out bit for bit as portable_tanh gives it, while the two lanes
// share each instruction.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brimholt::core {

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

namespace detail {

using Doubles = double __attribute__((vector_size(16)));
using Words = std::int64_t __attribute__((vector_size(16)));

inline Doubles splat(double v) noexcept { return Doubles{v, v}; }

// e^(-2a) - 1 for a >= 0 in both lanes, as the scalar function computes it: -2a = k ln 2 + r
// with k rounded to the nearest integer (ties to even), e^r - 1 from its Taylor series to
// r^13, then scaled by 2^k (exact: k lies in [-27, 0] for the a below 9 that reach it).
inline Doubles exp_minus_two_minus_one(Doubles a) noexcept {
  constexpr double kLn2 = 0.6931471805599453;
  constexpr double kInvLn2 = 1.4426950408889634;
  constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
  const Doubles y = splat(-2.0) * a;
  const Doubles shifted = y * splat(kInvLn2) + splat(kRound);
  const Doubles k = shifted - splat(kRound);
  const Doubles r = y - k * splat(kLn2);
  Doubles p = splat(1.0 / 6227020800.0);  // 1 / 13!
  constexpr double kInverseFactorials[] = {
      1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0,
      1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,      1.0 / 6.0,      0.5,           1.0};
  for (double c : kInverseFactorials) p = p * r + splat(c);
  const Doubles em1 = p * r;  // e^r - 1
  // 2^k from its exponent bits; k's integer value is the low word of `shifted`.
  Words k_int;
  std::memcpy(&k_int, &shifted, sizeof k_int);
  Words round_int;
  const Doubles round = splat(kRound);
  std::memcpy(&round_int, &round, sizeof round_int);
  const Words scale_bits = (k_int - round_int + 1023) << 52;
  Doubles scale;
  std::memcpy(&scale, &scale_bits, sizeof scale);
  const Doubles scaled = (em1 + splat(1.0)) * scale - splat(1.0);
  const Words at_zero = k == splat(0.0);
  Words e, s;
  std::memcpy(&e, &em1, sizeof e);
  std::memcpy(&s, &scaled, sizeof s);
  const Words picked = (e & at_zero) | (s & ~at_zero);
  Doubles out;
  std::memcpy(&out, &picked, sizeof out);
  return out;
}

}  // namespace detail

// tanh of two values at once, bit for bit as portable_tanh gives each.
inline void portable_tanh_pair(float& x0, float& x1) noexcept {
  const float in[2] = {x0, x1};
  const detail::Doubles a = {static_cast<double>(std::fabs(in[0])), static_cast<double>(std::fabs(in[1]))};
  const detail::Doubles em1 = detail::exp_minus_two_minus_one(a);
  const detail::Doubles t = -em1 / (detail::splat(2.0) + em1);
  float out[2];
  for (int i = 0; i < 2; ++i) {
    const float v = in[i];
    if (!(std::fabs(v) < 9.0f)) {
      out[i] = std::isnan(v) ? v : std::copysign(1.0f, v);
    } else {
      out[i] = std::copysign(static_cast<float>(t[i]), v);
    }
  }
  x0 = out[0];
  x1 = out[1];
}

// tanh of n values in place, two at a time.
inline void tanh_lanes(float* v, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 1 < n; i += 2) portable_tanh_pair(v[i], v[i + 1]);
  if (i < n) {
    float spare = 0.0f;
    portable_tanh_pair(v[i], spare);
  }
}

}  // namespace brimholt::core
