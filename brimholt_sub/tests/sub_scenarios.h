// The sub product's signal scenarios, run through the offline host, the built .clap and the
// built VST3 bundle by the format table: each is a stored state (loaded before activation, so
// nothing ramps), a stereo input, an optional bypass switch at a sample, and a property of the
// output. Every format must also deliver exactly what the literal per-sample model below
// computes, whatever its block size.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brimholt_core/tests/crossfade_model.h"
#include "brimholt_sub/src/lib/harmonic_generator.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::sub::scenarios {

using testing::kit::same_bits;

using core::test::Channels;

struct Scenario {
  std::string name;  // a test name: letters and digits
  float rate = 48000.0f;
  HarmonicSettings settings;
  float output_db = 0.0f;
  bool delta = false;
  std::optional<std::uint32_t> bypass_from;  // bypass switched on at this sample
  Channels main;
  // The property the output must have besides matching the model.
  std::function<void(const Channels& in, const Channels& out)> check;
};

// Deterministic noise in [-amplitude, amplitude] with a bass sine of the same amplitude under
// it, so the extraction has something to drive.
inline Channels bass_and_noise(std::size_t frames, std::uint32_t seed, float amplitude, float rate = 48000.0f) {
  Channels out(2, std::vector<float>(frames));
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < frames; ++i) {
    const float bass = amplitude * std::sin(2.0f * 3.14159265f * 55.0f * static_cast<float>(i) / rate);
    for (std::size_t c = 0; c < 2; ++c) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      out[c][i] = bass + 0.3f * amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
  }
  return out;
}

// The stored state of a scenario's parameters.
inline std::string state_json(const Scenario& s) {
  std::ostringstream o;
  o.precision(9);
  auto f = [&o](const char* id, float v) { o << '"' << id << "\": {\"f32\": " << v << "}, "; };
  o << R"({"version": "0.6.1", "params": {)";
  f("cutoff", s.settings.cutoff_hz);
  f("drive", s.settings.drive);
  f("second", s.settings.second);
  f("third", s.settings.third);
  f("wet", s.settings.amount);
  f("output", s.output_db);
  o << R"("bypass": {"bool": false}, "delta": {"bool": )" << (s.delta ? "true" : "false") << "}}}";
  return o.str();
}

// The rate, output gain and switches the stored state and the bypass event set.
inline core::test::OutputSwitches switches(const Scenario& s) { return {s.rate, s.output_db, s.delta, s.bypass_from}; }

// The plug-in's signal path written out sample by sample: the generator on the raw input,
// which is also the dry input; then the crossfaded output. A buffer of fewer than two
// channels passes.
inline Channels model_output(const Scenario& s) {
  HarmonicGenerator g(s.rate);
  return core::test::crossfaded_output(s.main, switches(s), [&](std::size_t i) {
    const float l = s.main[0][i], r = s.main[1][i];
    const StereoPair y = g.process({l, r}, s.settings);
    return core::test::ModelFrame{{y.left, y.right}, {l, r}};
  });
}

// The generated layer of the left channel alone (h of the generator), for the delta checks.
inline std::vector<float> left_layer(const Scenario& s) {
  HarmonicGenerator g(s.rate);
  std::vector<float> h(s.main[0].size());
  for (std::size_t i = 0; i < h.size(); ++i) {
    g.process({s.main[0][i], s.main[1][i]}, s.settings);
    h[i] = g.taps().values[HarmonicTaps::kHarmonicsLeft];
  }
  return h;
}

inline HarmonicSettings heavy_settings() { return {400.0f, 1.0f, 1.0f, 1.0f, 1.0f}; }

inline std::vector<Scenario> all() {
  constexpr std::size_t n = 6000;
  std::vector<Scenario> list;
  const Channels music = bass_and_noise(n, 1, 0.5f);
  {
    Scenario s;
    s.name = "DefaultsAddALayerToTheBass";
    s.main = music;
    s.check = [](const Channels& in, const Channels& out) { EXPECT_FALSE(same_bits(in, out)); };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "HeavyStateWithOutputGain";
    s.settings = heavy_settings();
    s.output_db = 6.0f;
    s.main = music;
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "At44100Hz";
    s.rate = 44100.0f;
    s.settings = {75.0f, 0.6f, 0.1f, 0.9f, 0.8f};
    s.output_db = -3.0f;
    s.main = bass_and_noise(n, 2, 0.7f, 44100.0f);
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "DeltaAt0dBIsTheLayerTimesWet";
    s.settings = {120.0f, 0.5f, 0.4f, 0.3f, 0.7f};
    s.delta = true;
    s.main = music;
    const std::vector<float> h = left_layer(s);
    const float wet = s.settings.amount;
    s.check = [h, wet](const Channels& in, const Channels& out) {
      float largest = 0.0f;
      for (std::size_t i = 0; i < h.size(); ++i) {
        // (x + wet h) - x: exact up to the rounding of the sum.
        ASSERT_NEAR(out[0][i], wet * h[i], 1e-7f + 1e-7f * std::fabs(in[0][i])) << i;
        largest = std::fmax(largest, std::fabs(out[0][i]));
      }
      EXPECT_GT(largest, 1e-3f) << "a layer to hear";
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "DeltaWithWetZeroIsSilence";
    s.settings = heavy_settings();
    s.settings.amount = 0.0f;
    s.delta = true;
    s.main = music;
    s.check = [](const Channels&, const Channels& out) {
      for (const auto& ch : out)
        for (float y : ch) ASSERT_EQ(std::bit_cast<std::uint32_t>(y), 0u);
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "WetZeroPassesNormalSamplesAndZeroesTheRest";
    s.settings = heavy_settings();
    s.settings.amount = 0.0f;
    s.main = music;
    const float specials[] = {0.0f,
                              -0.0f,
                              1e-40f,
                              -1e-39f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::max()};
    for (std::size_t k = 0; k < std::size(specials); ++k) {
      s.main[0][300 + 97 * k] = specials[k];
      s.main[1][301 + 89 * k] = specials[k];
    }
    s.check = [](const Channels& in, const Channels& out) {
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[c].size(); ++i) {
          const std::uint32_t expected = std::isnormal(in[c][i]) ? std::bit_cast<std::uint32_t>(in[c][i]) : 0u;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[c][i]), expected) << c << " " << i;
        }
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "BypassReachesTheDryInputIn240SamplesAt48k";
    s.settings = heavy_settings();
    s.main = music;
    s.bypass_from = 2000;
    s.check = [](const Channels& in, const Channels& out) {
      // The last steps of the fade may already round to the dry sample.
      for (std::size_t i = 2000; i < 2200; ++i) ASSERT_NE(out[0][i], in[0][i]) << i;
      for (std::size_t i = 2240; i < in[0].size(); ++i) ASSERT_EQ(out[0][i], in[0][i]) << i;
    };
    list.push_back(s);
  }
  return list;
}

}  // namespace brimholt::sub::scenarios
