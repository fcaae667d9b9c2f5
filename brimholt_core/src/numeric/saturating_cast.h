// Float-to-integer conversion that saturates, the one conversion every library uses when a
// float (a host sample rate, a time in samples, a position) becomes an integer: NaN gives 0,
// values beyond the target's range give its minimum or maximum (infinities included), and
// everything else truncates towards zero. A plain static_cast is undefined behaviour for
// values outside the target's range.
// [any thread] Pure function; real-time safe.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace brimholt::core {

template <std::integral To, std::floating_point From>
constexpr To saturating_cast(From value) noexcept {
  if (std::isnan(value)) return To{0};
  constexpr To lo = std::numeric_limits<To>::min();
  constexpr To hi = std::numeric_limits<To>::max();
  // long double holds every bound of a 64-bit integer exactly, so the comparisons are exact.
  const long double v = static_cast<long double>(value);
  if (v <= static_cast<long double>(lo)) return lo;
  if (v >= static_cast<long double>(hi)) return hi;
  return static_cast<To>(value);
}

}  // namespace brimholt::core
