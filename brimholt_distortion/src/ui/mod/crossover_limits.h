// The crossover frequencies as the band split will use them, for the band cells' range
// labels and the Advanced window's crossover fields: top = min(0.49 * max(rate, 1000),
// 20000), the low crossover within [20, top / 1.05], the high one within [1.05 * low, top].
// The bounds can cross at rates below about 3.8 kHz and a crossover can be NaN; the clamps
// here tolerate both (the upper bound wins, a NaN takes the lower bound), so the editor
// keeps running and the labels name the highest corner the split can reach.
// [any thread] Pure functions.
#pragma once

#include <array>
#include <string>

namespace brimholt::distortion {

struct EffectiveCrossovers {
  float top = 20000.0f;  // Hz
  float low = 250.0f;
  float high = 4000.0f;
};
EffectiveCrossovers effective_crossovers(float sample_rate_hz, float crossover_low_hz,
                                         float crossover_high_hz) noexcept;

// "0–{low:.0} Hz", "{low:.0} Hz–{high / 1000:.1} kHz", "{high / 1000:.1} kHz–Nyquist".
std::array<std::string, 3> band_range_labels(const EffectiveCrossovers& c);

// The limits of the Advanced window's crossover fields: low from 20 Hz to
// min(effective high / 1.05, 1800); high from min(0.49 * rate, 2000) to
// min(0.49 * rate, 20000). Never crossed.
struct CrossoverFieldLimits {
  float low_min = 20.0f, low_max = 1800.0f;
  float high_min = 2000.0f, high_max = 20000.0f;
};
CrossoverFieldLimits crossover_field_limits(float sample_rate_hz, const EffectiveCrossovers& c) noexcept;

}  // namespace brimholt::distortion
