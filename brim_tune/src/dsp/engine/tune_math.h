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

// A duration in samples: v rounded to the nearest integer, saturating (negative and NaN
// give 0).
inline std::uint64_t round_to_samples(float v) noexcept { return core::saturating_cast<std::uint64_t>(std::round(v)); }

}  // namespace brimholt::tune
