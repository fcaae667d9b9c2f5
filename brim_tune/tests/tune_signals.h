// Test signals of the pitch corrector's tests: tones, deterministic noise and pitch helpers.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brimholt::tune::test {

// amplitude x sin(2 pi hz t), n samples from sample `start`.
inline std::vector<float> tone(float hz, float rate, std::size_t n, float amplitude = 0.5f, std::size_t start = 0) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(hz) *
                                                     static_cast<double>(i + start) / static_cast<double>(rate)));
  return out;
}

// Uniform noise in [-amplitude, amplitude] from a fixed seed.
inline std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed = 1) {
  std::vector<float> out(n);
  std::uint32_t s = seed * 747796405u + 2891336453u;
  for (float& x : out) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    x = amplitude * (static_cast<float>(s) / 2147483648.0f - 1.0f);
  }
  return out;
}

inline float midi_of(float hz) { return 12.0f * std::log2(hz / 440.0f) + 69.0f; }
inline float hz_of(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

// The frequency of a steady tone from its zero crossings (upward) between two indices.
inline double crossing_frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate) {
  double first = -1.0;
  double last = -1.0;
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t =
          static_cast<double>(i - 1) + static_cast<double>(x[i - 1]) / static_cast<double>(x[i - 1] - x[i]);
      if (first < 0.0)
        first = t;
      else
        ++count;
      last = t;
    }
  }
  if (count == 0) return 0.0;
  return rate * count / (last - first);
}

}  // namespace brimholt::tune::test
