// Float-to-integer conversion that saturates: NaN gives 0, values beyond the target's range
// give its minimum or maximum, everything else truncates towards zero.
// [any thread] Pure function; real-time safe.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace brimholt::eq {

template <std::integral To, std::floating_point From>
constexpr To saturating_cast(From value) noexcept {
  if (std::isnan(value)) return To{0};
  constexpr auto lo = std::numeric_limits<To>::min();
  constexpr auto hi = std::numeric_limits<To>::max();
  // Comparisons in long double hold every 64-bit bound exactly.
  const long double v = static_cast<long double>(value);
  if (v <= static_cast<long double>(lo)) return lo;
  if (v >= static_cast<long double>(hi)) return hi;
  return static_cast<To>(value);
}

}  // namespace brimholt::eq
