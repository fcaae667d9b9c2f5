// Test signals of the voice stages: deterministic noise, sines, and the frequency of the
// strongest component of a stretch of samples.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace brimholt::tune::test {

inline std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude = 0.5f) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

inline std::vector<float> sine(std::size_t n, double hz, double rate, float amplitude = 0.5f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return x;
}

// The magnitude of one frequency in x (a Hann-windowed correlation).
inline double magnitude_at(std::span<const float> x, double hz, double rate) {
  double re = 0.0, im = 0.0;
  const double n = static_cast<double>(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n);
    const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    const auto v = static_cast<double>(x[i]);
    re += w * v * std::cos(a);
    im -= w * v * std::sin(a);
  }
  return std::hypot(re, im) * 4.0 / n;  // a full-scale sine reads about 1
}

// The frequency with the largest magnitude between lo and hi, searched in steps of step_hz.
inline double strongest_frequency(std::span<const float> x, double rate, double lo, double hi, double step_hz) {
  double best = lo, best_mag = -1.0;
  for (double f = lo; f <= hi; f += step_hz) {
    const double m = magnitude_at(x, f, rate);
    if (m > best_mag) {
      best_mag = m;
      best = f;
    }
  }
  return best;
}

}  // namespace brimholt::tune::test
