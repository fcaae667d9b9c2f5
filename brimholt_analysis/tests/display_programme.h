// A fixed programme for the measurement displays' renders and benchmark, fed into one
// kind-13 record at 48 kHz in 512-frame blocks with a playing 120 BPM transport: a 220 Hz
// tone on both sides (phase-shifted on the right) with 1 kHz on the left and 3150 Hz on the
// right over noise, a burst driven into clipping from 2.0 to 2.5 s, and the
// reference input carrying the main signal 48 samples late and inverted. [test thread]
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_engine.h"

namespace brimholt::analysis::testing {

inline constexpr float kProgrammeRate = 48000.0f;
inline constexpr double kRate = static_cast<double>(kProgrammeRate);
inline constexpr std::size_t kReferenceDelay = 48;

struct Programme {
  std::shared_ptr<AnalysisShared> shared = AnalysisShared::create(13);
  AnalysisEngine engine{kProgrammeRate, 13, shared};
};

// Feeds `seconds` of the programme with `settings` (the engine's).
inline void feed_programme(Programme& p, double seconds, const AnalysisSettings& settings = {}) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> left(frames), right(frames);
  std::uint32_t seed = 12345u;
  const auto noise = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  };
  const double w = 2.0 * std::numbers::pi / kRate;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i);
    left[i] = static_cast<float>(0.35 * std::sin(w * 220.0 * t) + 0.12 * std::sin(w * 1000.0 * t)) + 0.25f * noise();
    right[i] =
        static_cast<float>(0.3 * std::sin(w * 220.0 * t + 0.6) + 0.1 * std::sin(w * 3150.0 * t)) + 0.25f * noise();
    const double s = t / kRate;
    if (s >= 2.0 && s < 2.5) {
      left[i] = std::clamp(left[i] * 4.0f, -1.0f, 1.0f);
      right[i] = std::clamp(right[i] * 4.0f, -1.0f, 1.0f);
    }
  }
  double beat = 0.0;
  for (std::size_t start = 0; start < frames; start += 512) {
    p.engine.configure(settings);
    p.engine.set_transport(120.0f, beat);
    p.shared->transport_valid.store(true);
    const std::size_t end = std::min(frames, start + 512);
    beat += static_cast<double>(end - start) * 120.0 / (kRate * 60.0);
    for (std::size_t i = start; i < end; ++i) {
      const float aux_l = i >= kReferenceDelay ? -left[i - kReferenceDelay] : 0.0f;
      const float aux_r = i >= kReferenceDelay ? -right[i - kReferenceDelay] : 0.0f;
      p.engine.push_frame(left[i], right[i], AuxFrame{true, aux_l, aux_r});
    }
  }
}

}  // namespace brimholt::analysis::testing
