// The guards every engine puts on samples it reads or writes.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <cmath>

namespace brimholt::core {

// An infinite or NaN sample becomes 0; every finite one (subnormal included) stays.
inline float finite_or_zero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// A sample that is not a normal finite number (zero, subnormal, infinite, NaN) becomes 0.
inline float zero_if_not_normal(float x) noexcept { return std::isnormal(x) ? x : 0.0f; }

}  // namespace brimholt::core
