// Test signals of the pitch corrector's tests: the voice stages' sines and noise, and pitch
// helpers.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "brim_tune/tests/voice/voice_signals.h"

namespace brimholt::tune::test {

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
