// Deterministic test signals for the meter and filter tests: noise, sines and tone
// sequences, planar.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace brimholt::core::testing {

using Planar = std::vector<std::vector<float>>;

// xorshift noise, uniform in [-amplitude, amplitude); every channel has its own seed.
inline Planar noise(std::size_t channels, std::size_t frames, float amplitude, std::uint32_t seed = 1) {
  Planar out(channels, std::vector<float>(frames));
  for (std::size_t c = 0; c < channels; ++c) {
    std::uint32_t s = seed * 2654435761u + static_cast<std::uint32_t>(c) * 40503u + 1u;
    for (std::size_t i = 0; i < frames; ++i) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      const float u = static_cast<float>(s >> 8) * (1.0f / 16777216.0f);  // [0, 1)
      out[c][i] = amplitude * (2.0f * u - 1.0f);
    }
  }
  return out;
}

inline float db_to_gain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// One sine per call, the same on every channel; phase in radians. A fade-in (raised cosine)
// avoids the step at the start, whose overshoot every interpolator reads differently.
inline void append_sine(Planar& out, double rate_hz, double frequency_hz, double level_dbfs, double seconds,
                        double phase = 0.0, double fade_in_seconds = 0.0) {
  const std::size_t start = out[0].size();
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate_hz));
  const double amplitude = std::pow(10.0, level_dbfs / 20.0);
  for (auto& ch : out) {
    ch.reserve(start + frames);
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(start + i) / rate_hz;
      const double since = static_cast<double>(i) / rate_hz;
      const double fade =
          since < fade_in_seconds ? 0.5 - 0.5 * std::cos(std::numbers::pi * since / fade_in_seconds) : 1.0;
      ch.push_back(static_cast<float>(fade * amplitude * std::sin(2.0 * std::numbers::pi * frequency_hz * t + phase)));
    }
  }
}

struct Tone {
  double level_dbfs;
  double seconds;
};

// A 1 kHz tone stepping through levels, every channel alike.
inline Planar tone_sequence(std::size_t channels, double rate_hz, std::initializer_list<Tone> tones) {
  Planar out(channels);
  for (const Tone& t : tones) append_sine(out, rate_hz, 1000.0, t.level_dbfs, t.seconds);
  return out;
}

// Slices of frames [offset, offset + count) of every channel.
inline std::vector<std::span<const float>> slices(const Planar& p, std::size_t offset, std::size_t count) {
  std::vector<std::span<const float>> s;
  for (const auto& ch : p) s.emplace_back(ch.data() + offset, count);
  return s;
}

}  // namespace brimholt::core::testing
