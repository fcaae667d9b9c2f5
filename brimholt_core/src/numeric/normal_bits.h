// The normal-number test every filter and guard applies per sample, on the bits alone.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <bit>
#include <cstdint>

namespace brimholt::core {

// Whether x is a normal finite number (biased exponent 1..254): the same answer as
// std::isnormal, without its two floating-point compares and their branches.
inline bool is_normal_bits(float x) noexcept {
  return ((std::bit_cast<std::uint32_t>(x) & 0x7f800000u) - 0x00800000u) < 0x7f000000u;
}

// A sample that is not a normal finite number (zero, subnormal, infinite, NaN) becomes 0.
inline float zero_if_not_normal(float x) noexcept { return is_normal_bits(x) ? x : 0.0f; }

}  // namespace brimholt::core
