// Value ranges of parameters: plain <-> normalised conversion.
// [any thread] Pure functions; real-time safe.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brimholt::plugin {

// A float range, linear or skewed by a power law:
//   n = ((v - min) / (max - min))^factor,  v = min + (max - min) * n^(1 / factor)
// with v clamped to [min, max] first. factor 1 is linear; below 1 gives the lower end of
// the range more travel.
struct FloatRange {
  float min = 0.0f;
  float max = 1.0f;
  float factor = 1.0f;

  static constexpr FloatRange linear(float lo, float hi) { return {lo, hi, 1.0f}; }
  static constexpr FloatRange skewed(float lo, float hi, float skew) { return {lo, hi, skew}; }

  float clamp(float v) const {
    if (std::isnan(v)) return min;
    return std::min(std::max(v, min), max);
  }

  float normalize(float plain) const {
    if (!(max > min)) return 0.0f;
    const float t = (clamp(plain) - min) / (max - min);
    const float n = factor == 1.0f ? t : std::pow(t, factor);
    return std::min(std::max(n, 0.0f), 1.0f);
  }

  float unnormalize(float normalized) const {
    float n = std::isnan(normalized) ? 0.0f : std::min(std::max(normalized, 0.0f), 1.0f);
    if (factor != 1.0f) n = std::pow(n, 1.0f / factor);
    return clamp(min + (max - min) * n);
  }
};

// An integer range; normalised positions are spread evenly over the integers.
struct IntRange {
  std::int32_t min = 0;
  std::int32_t max = 1;

  std::int32_t clamp(std::int32_t v) const { return std::min(std::max(v, min), max); }
  std::int32_t step_count() const { return max - min; }

  float normalize(std::int32_t plain) const {
    if (max <= min) return 0.0f;
    return static_cast<float>(clamp(plain) - min) / static_cast<float>(max - min);
  }

  std::int32_t unnormalize(float normalized) const {
    if (max <= min) return min;
    const float n = std::isnan(normalized) ? 0.0f : std::min(std::max(normalized, 0.0f), 1.0f);
    return clamp(min + static_cast<std::int32_t>(std::lround(n * static_cast<float>(max - min))));
  }
};

}  // namespace brimholt::plugin
