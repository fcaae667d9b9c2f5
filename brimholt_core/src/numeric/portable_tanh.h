// tanh in single precision that gives the same bits on every platform: built from the basic
// IEEE operations only (the C libraries' tanhf differ in their last bits between Linux and
// Windows, and a product's filters can turn such differences into audible-level drift
// between the two builds). Evaluated in single precision on four lanes at once: within
// three units in the last place of the exact value (at most 3.6e-7 relative, checked over
// every float below 9.5; far below anything audible). Odd; +-1 from |x| = 9 on (where tanh
// is within 3.1e-8 of 1); NaN stays NaN.
// portable_tanh, portable_tanh_pair and tanh_lanes all take the same steps in the same
// order, so every value comes out bit for bit the same whichever of them computes it.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brimholt::core {

namespace detail {

using FloatLanes = float __attribute__((vector_size(16)));
using WordLanes = std::int32_t __attribute__((vector_size(16)));

constexpr FloatLanes splat(float v) noexcept { return FloatLanes{v, v, v, v}; }

inline WordLanes bits_of(FloatLanes v) noexcept {
  WordLanes w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}

inline FloatLanes floats_of(WordLanes w) noexcept {
  FloatLanes v;
  std::memcpy(&v, &w, sizeof v);
  return v;
}

// tanh of four values. With a = |x| below 9: -2a = k ln 2 + r, k the nearest integer (ties
// to even) and |r| at most ln 2 / 2 (ln 2 in two parts, so r carries no rounding of k ln 2);
// e^r - 1 = r P(r) from the Taylor series to r^7 (truncation below 1.5e-8 relative); then
// e^(-2a) - 1 = (2^k - 1) + 2^k r P(r), exact apart from its one final rounding (k lies in
// [-26, 0]), so no cancellation for any a; tanh a = -(e^(-2a) - 1) / (2 + e^(-2a) - 1).
inline FloatLanes tanh4(FloatLanes x) noexcept {
  constexpr float kLn2High = 0.693145751953125f;  // 14 bits: k ln2High is exact
  constexpr float kLn2Low = 1.42860682e-6f;       // ln 2 - kLn2High
  constexpr float kInvLn2 = 1.44269504f;
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
  constexpr std::int32_t kSign = static_cast<std::int32_t>(0x80000000u);
  const WordLanes xb = bits_of(x);
  const WordLanes below = floats_of(xb & ~kSign) < splat(9.0f);  // false for NaN too
  // Out-of-range lanes compute at 0 and are replaced below.
  const FloatLanes a = floats_of(xb & ~kSign & below);
  const FloatLanes y = splat(-2.0f) * a;
  const FloatLanes shifted = y * splat(kInvLn2) + splat(kRound);
  const FloatLanes k = shifted - splat(kRound);
  const FloatLanes r = (y - k * splat(kLn2High)) - k * splat(kLn2Low);
  FloatLanes p = splat(1.0f / 5040.0f);
  constexpr float kInverseFactorials[] = {1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f};
  for (float c : kInverseFactorials) p = p * r + splat(c);
  // 2^k from its exponent bits; k's integer value is in the low bits of `shifted`.
  const WordLanes scale_bits = (bits_of(shifted) - bits_of(splat(kRound)) + 127) << 23;
  const FloatLanes scale = floats_of(scale_bits);
  const FloatLanes em1 = (scale - splat(1.0f)) + scale * (r * p);
  const FloatLanes t = -em1 / (splat(2.0f) + em1);
  // |t| (t is -0 at a = 0), 1 beyond the range, the sign of x, and NaN kept.
  const WordLanes magnitude = (bits_of(t) & ~kSign & below) | (bits_of(splat(1.0f)) & ~below);
  const WordLanes is_nan = x != x;
  return floats_of((((magnitude | (xb & kSign))) & ~is_nan) | (xb & is_nan));
}

}  // namespace detail

inline float portable_tanh(float x) noexcept { return detail::tanh4(detail::FloatLanes{x, 0.0f, 0.0f, 0.0f})[0]; }

// tanh of two values at once.
inline void portable_tanh_pair(float& x0, float& x1) noexcept {
  const detail::FloatLanes t = detail::tanh4(detail::FloatLanes{x0, x1, 0.0f, 0.0f});
  x0 = t[0];
  x1 = t[1];
}

// tanh of n values in place, four at a time.
inline void tanh_lanes(float* v, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    detail::FloatLanes lanes;
    std::memcpy(&lanes, v + i, sizeof lanes);
    lanes = detail::tanh4(lanes);
    std::memcpy(v + i, &lanes, sizeof lanes);
  }
  if (i < n) {
    detail::FloatLanes lanes = detail::splat(0.0f);
    std::memcpy(&lanes, v + i, (n - i) * sizeof(float));
    lanes = detail::tanh4(lanes);
    std::memcpy(v + i, &lanes, (n - i) * sizeof(float));
  }
}

}  // namespace brimholt::core
