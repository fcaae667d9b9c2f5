// The guards every engine puts on samples it reads or writes.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <cmath>
#include <cstdint>

#include "brimholt_core/src/numeric/normal_bits.h"
#include "framework/plugin/audio.h"

namespace brimholt::core {

// An infinite or NaN sample becomes 0; every finite one (subnormal included) stays.
inline float finite_or_zero(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

// zero_if_not_normal over every sample of `buffer`: the pass of audio a product leaves
// unprocessed (a buffer of too few channels, a bypassed measurement), so a host is never
// handed a NaN, an infinity or a subnormal.
inline void zero_samples_not_normal(plugin::AudioBuffer& buffer) noexcept {
  for (std::uint32_t c = 0; c < buffer.channels(); ++c)
    for (float& x : buffer.channel_span(c)) x = zero_if_not_normal(x);
}

}  // namespace brimholt::core
