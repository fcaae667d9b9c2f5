// The effective crossovers.
#include "brimholt_distortion/src/ui/mod/crossover_limits.h"

#include <cmath>

#include <fmt/format.h>

#include "brimholt_distortion/src/widgets/param_gesture.h"

namespace brimholt::distortion {

EffectiveCrossovers effective_crossovers(float sample_rate_hz, float crossover_low_hz,
                                         float crossover_high_hz) noexcept {
  EffectiveCrossovers c;
  // A 44.1 kHz rate gives 21609, capped to 20000; 22.05 kHz gives 10804.5. std::fmax ignores a NaN
  // rate, which then counts as 1000 and gives 490.
  c.top = std::fmin(0.49f * std::fmax(sample_rate_hz, 1000.0f), 20000.0f);
  c.low = clamp_loose(crossover_low_hz, 20.0f, c.top / 1.05f);
  // Needs the low corner already clamped: low 250 with high 200 raises high to 262.5.
  c.high = clamp_loose(crossover_high_hz, 1.05f * c.low, c.top);
  return c;
}

std::array<std::string, 3> band_range_labels(const EffectiveCrossovers& c) {
  return {fmt::format("0\u2013{:.0f} Hz", c.low), fmt::format("{:.0f} Hz\u2013{:.1f} kHz", c.low, c.high / 1000.0f),
          fmt::format("{:.1f} kHz\u2013Nyquist", c.high / 1000.0f)};
}

CrossoverFieldLimits crossover_field_limits(float sample_rate_hz, const EffectiveCrossovers& c) noexcept {
  CrossoverFieldLimits l;
  // The outer maximum stops the range from crossing when the high corner is under 21 Hz.
  l.low_max = std::fmax(std::fmin(c.high / 1.05f, 1800.0f), l.low_min);
  const float ceiling = 0.49f * sample_rate_hz;
  // At a 3 kHz rate the ceiling is 1470, so both high limits become 1470 and the field has a
  // single value.
  l.high_min = std::fmin(ceiling, 2000.0f);
  l.high_max = std::fmax(std::fmin(ceiling, 20000.0f), l.high_min);
  return l;
}

}  // namespace brimholt::distortion
