// Base-2 logarithm and exponential for the compressor's per-sample gain computer, and the
// tanh of its soft clip built on them: a few multiply-adds (in short chains) and one division
// instead of a library call, accurate to about 2e-7 relative (far below what a gain or a level needs).
// [any thread] Pure functions; real-time safe.
#pragma once

#include <bit>
#include <cstdint>

namespace brimholt::bx4 {

// log2(x) for a normal, positive x (callers floor the argument first).
inline float fast_log2(float x) noexcept {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  // Split x = 2^e * m with m in [sqrt(1/2), sqrt(2)).
  std::int32_t e = static_cast<std::int32_t>((bits >> 23) & 0xffu) - 127;
  std::uint32_t mantissa = (bits & 0x007fffffu) | 0x3f800000u;
  if (mantissa > 0x3fb504f3u) {  // m above sqrt(2): halve it
    mantissa -= 0x00800000u;
    ++e;
  }
  const float m = std::bit_cast<float>(mantissa);
  // log2(m) = 2 / ln 2 * atanh(z), z = (m - 1) / (m + 1), |z| <= 0.1716.
  // The odd series in pairs (Estrin's scheme), so its terms do not wait on each other.
  const float z = (m - 1.0f) / (m + 1.0f);
  const float z2 = z * z;
  const float z4 = z2 * z2;
  const float low = 1.0f + z2 * (1.0f / 3.0f);
  const float high = 0.2f + z2 * (1.0f / 7.0f);
  const float series = z * ((low + z4 * high) + z4 * z4 * (1.0f / 9.0f));
  return static_cast<float>(e) + 2.8853900817779268f * series;
}

// 2^y; below -126 it is 0, above 127 it stays at 2^127 (a NaN gives NaN).
inline float fast_exp2(float y) noexcept {
  if (!(y > -126.0f)) return y != y ? y : 0.0f;
  if (y > 127.0f) y = 127.0f;
  // y = n + f with f in [-0.5, 0.5].
  const float rounded = static_cast<float>(static_cast<std::int32_t>(y + (y >= 0.0f ? 0.5f : -0.5f)));
  const float f = (y - rounded) * 0.69314718055994531f;  // 2^f = e^(f ln 2)
  // The degree-6 Taylor polynomial in pairs of terms (Estrin's scheme): a short chain.
  const float f2 = f * f;
  const float f4 = f2 * f2;
  const float p = ((1.0f + f) + f2 * (0.5f + f * (1.0f / 6.0f))) +
                  f4 * ((1.0f / 24.0f + f * (1.0f / 120.0f)) + f2 * (1.0f / 720.0f));
  const auto n = static_cast<std::int32_t>(rounded);
  // 2^n as a float; n may reach -126 .. 127 here, and p lies in [0.7, 1.42], so the product
  // stays a normal number except at the very bottom, where a subnormal may appear.
  const float scale = n >= -126 ? std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23)
                                : std::bit_cast<float>(std::uint32_t{1} << 23) * 0.5f;
  return p * scale;
}

// tanh(u) for u >= 0 (the soft clip's argument), from e^(-2u).
inline float fast_tanh_positive(float u) noexcept {
  const float e = fast_exp2(-2.8853900817779268f * u);  // e^(-2u)
  return (1.0f - e) / (1.0f + e);
}

}  // namespace brimholt::bx4
