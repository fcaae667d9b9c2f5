// The gate's signal scenarios, run through the offline host, the built .clap and the built
// VST3 bundle by the format table: each is a stored state (loaded before activation, so
// nothing ramps), a main input, an optional auxiliary input, an optional bypass switch at a
// sample, and a property of the output. Every format must also deliver exactly what the
// literal per-sample model below computes, whatever its block size.
#pragma once

#include <bit>
#include <limits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brimholt_core/tests/crossfade_model.h"
#include "brimholt_gate/src/dsp/gate_processor.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::gate::scenarios {

using testing::kit::same_bits;

using core::test::Channels;

struct Scenario {
  std::string name;  // a test name: letters and digits
  float rate = 48000.0f;
  GateSettings settings;  // output_db included
  bool delta = false;
  std::optional<std::uint32_t> bypass_from;  // bypass switched on at this sample
  Channels main;
  std::optional<Channels> aux;  // channels may be fewer than two or shorter than the main input
  bool offline_only = false;    // aux channel lengths that only the offline host can pass
  // The property the output must have besides matching the model.
  std::function<void(const Channels& in, const Channels& out)> check;
};

// Deterministic noise in [-amplitude, amplitude], scaled per stretch of `burst` samples by the
// amplitudes in `shape` in turn (one entry: constant level).
inline Channels bursts(std::uint32_t channels, std::size_t frames, std::uint32_t seed, std::vector<float> shape,
                       std::size_t burst = 600) {
  Channels out(channels, std::vector<float>(frames));
  std::uint32_t s = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < frames; ++i) {
    const float a = shape[(i / burst) % shape.size()];
    for (auto& ch : out) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      ch[i] = a * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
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
  f("threshold", s.settings.threshold_db);
  f("range", s.settings.range_db);
  f("ratio", s.settings.ratio);
  f("attack", s.settings.attack_ms);
  f("hold", s.settings.hold_ms);
  f("release", s.settings.release_ms);
  f("output", s.settings.output_db);
  o << R"("bypass": {"bool": false}, "delta": {"bool": )" << (s.delta ? "true" : "false")
    << R"(}, "external": {"bool": )" << (s.settings.external ? "true" : "false") << "}}}";
  return o.str();
}

// The rate, output gain and switches the stored state and the bypass event set.
inline core::test::OutputSwitches switches(const Scenario& s) {
  return {s.rate, s.settings.output_db, s.delta, s.bypass_from};
}

// The plug-in's signal path written out sample by sample: the sidechain is present where the
// aux input has two channels that both reach the sample; non-finite inputs read as 0, for the
// detector and the dry path alike; then the crossfaded output. A buffer of fewer than two
// channels passes ungated.
inline Channels model_output(const Scenario& s) {
  GateProcessor p(s.rate);
  auto clean = [](float x) { return std::isfinite(x) ? x : 0.0f; };
  return core::test::crossfaded_output(s.main, switches(s), [&](std::size_t i) {
    GateSidechain side;
    if (s.aux && s.aux->size() >= 2 && i < (*s.aux)[0].size() && i < (*s.aux)[1].size()) {
      side = {true, clean((*s.aux)[0][i]), clean((*s.aux)[1][i])};
    }
    const float l = clean(s.main[0][i]), r = clean(s.main[1][i]);
    const GateOutput wet = p.process(l, r, side, s.settings);
    return core::test::ModelFrame{{wet.left, wet.right}, {l, r}};
  });
}

// Settings that open and close quickly, with the gate's default range and ratio.
inline GateSettings quick_settings() {
  GateSettings s;
  s.threshold_db = -30.0f;
  s.attack_ms = 1.0f;
  s.hold_ms = 5.0f;
  s.release_ms = 2.0f;
  return s;
}

inline std::vector<Scenario> all() {
  constexpr std::size_t n = 4800;
  std::vector<Scenario> list;
  const Channels gated_music = bursts(2, n, 1, {0.5f, 0.002f, 0.05f, 0.0005f});
  const Channels loud = bursts(2, n, 2, {0.5f});
  const Channels quiet = bursts(2, n, 3, {0.003f});  // about -50 dBFS: held down by the range

  {
    Scenario s;
    s.name = "DefaultsOverLoudAndQuietStretches";
    s.main = bursts(2, 12000, 6, {0.5f, 0.002f, 0.05f, 0.0005f}, 3000);
    s.check = [](const Channels& in, const Channels& out) {
      auto sum = [](const std::vector<float>& x, std::size_t from, std::size_t to) {
        float a = 0.0f;
        for (std::size_t i = from; i < to; ++i) a += std::fabs(x[i]);
        return a;
      };
      // Loud stretches pass untouched; the 40 ms hold keeps a quiet one open for 1920
      // samples, then the 100 ms release pulls it down.
      for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(out[0][i], in[0][i]) << i;
      EXPECT_EQ(out[1][3000 + 1919], in[1][3000 + 1919]);
      EXPECT_LT(sum(out[0], 5500, 6000), 0.9f * sum(in[0], 5500, 6000));
      EXPECT_LT(sum(out[0], 11500, 12000), 0.9f * sum(in[0], 11500, 12000));
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "RangeZeroPassesBitForBit";
    s.settings = quick_settings();
    s.settings.range_db = 0.0f;
    s.main = gated_music;
    s.check = [](const Channels& in, const Channels& out) { EXPECT_TRUE(same_bits(in, out)); };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "DeltaWithTheGateFullyOpenIsSilence";
    s.settings = quick_settings();
    s.settings.ratio = 1.0f;
    s.delta = true;
    s.main = gated_music;
    s.check = [](const Channels&, const Channels& out) {
      for (const auto& ch : out)
        for (float y : ch) ASSERT_EQ(std::bit_cast<std::uint32_t>(y), 0u);
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "BypassReachesTheDryInputIn240SamplesAt48k";
    s.settings = quick_settings();
    s.main = quiet;
    s.bypass_from = 2000;
    s.check = [](const Channels& in, const Channels& out) {
      for (std::size_t i = 1000; i < 2000; ++i) ASSERT_LT(std::fabs(out[0][i]), std::fabs(in[0][i]) * 0.01f + 1e-30f);
      // The last steps of the fade may already round to the dry sample.
      for (std::size_t i = 2000; i < 2230; ++i) ASSERT_NE(out[0][i], in[0][i]) << i;
      for (std::size_t i = 2240; i < in[0].size(); ++i) ASSERT_EQ(out[0][i], in[0][i]) << i;
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "OutputGainScalesOnlyTheGatedShareOfAPartialBypass";
    s.settings = quick_settings();
    s.settings.range_db = 0.0f;
    s.settings.output_db = 12.0f;
    s.main = loud;
    s.bypass_from = 1000;
    s.check = [](const Channels& in, const Channels& out) {
      const float og = std::pow(10.0f, 12.0f / 20.0f);
      EXPECT_EQ(out[0][999], in[0][999] * og);
      // Half way through the fade: half the boosted wet signal plus half the unscaled dry one.
      const float b = 120.0f / 240.0f;
      EXPECT_NEAR(out[1][1119], in[1][1119] * og * (1.0f - b) + in[1][1119] * b, 1e-5f);
      EXPECT_EQ(out[0][2000], in[0][2000]);
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "SubnormalResultsAreWrittenAsZero";
    s.settings = quick_settings();
    s.settings.range_db = 0.0f;
    s.main = bursts(2, n, 4, {1e-39f});
    s.bypass_from = 2400;
    s.check = [](const Channels&, const Channels& out) {
      for (const auto& ch : out)
        for (float y : ch) ASSERT_EQ(std::bit_cast<std::uint32_t>(y), 0u);
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "NonFiniteInputSamplesReadAsZero";
    s.settings = quick_settings();
    s.main = loud;
    for (std::size_t i = 100; i < n; i += 97) {
      s.main[0][i] = std::numeric_limits<float>::quiet_NaN();
      s.main[1][i + 1] = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    s.check = [](const Channels& in, const Channels& out) {
      for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[c].size(); ++i) {
          if (!std::isfinite(in[c][i])) {
            ASSERT_EQ(out[c][i], 0.0f) << c << " " << i;
          } else {
            ASSERT_EQ(out[c][i], in[c][i]) << "the loud input holds the gate open, " << c << " " << i;
          }
        }
    };
    list.push_back(s);
  }
  const Channels silent_aux(2, std::vector<float>(n, 0.0f));
  {
    Scenario s;
    s.name = "ExternalSilentSidechainCutsALoudMainInputByTheRange";
    s.settings = quick_settings();
    s.settings.external = true;
    s.main = loud;
    s.aux = silent_aux;
    s.check = [](const Channels& in, const Channels& out) {
      for (std::size_t i = 3000; i < in[0].size(); ++i) ASSERT_NEAR(out[0][i], in[0][i] * 1e-3f, 1e-7f) << i;
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "ExternalLoudSidechainPassesAQuietMainInputAtFullGain";
    s.settings = quick_settings();
    s.settings.external = true;
    s.main = quiet;
    s.aux = loud;
    s.check = [](const Channels& in, const Channels& out) { EXPECT_TRUE(same_bits(in, out)); };
    list.push_back(s);
  }
  const auto main_detects = [](const Channels& in, const Channels& out) { EXPECT_TRUE(same_bits(in, out)); };
  {
    Scenario s;
    s.name = "ExternalWithoutAuxDetectsFromTheMainInput";
    s.settings = quick_settings();
    s.settings.external = true;
    s.main = loud;
    s.check = main_detects;
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "ExternalWithAMonoAuxDetectsFromTheMainInput";
    s.settings = quick_settings();
    s.settings.external = true;
    s.main = loud;
    s.aux = Channels{silent_aux[0]};
    s.check = main_detects;
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "ExternalWithAShortAuxDetectsFromTheMainInputPastItsEnd";
    s.settings = quick_settings();
    s.settings.external = true;
    s.main = loud;
    s.aux = Channels{std::vector<float>(n, 0.0f), std::vector<float>(1500, 0.0f)};  // the shorter channel counts
    s.offline_only = true;
    s.check = [](const Channels& in, const Channels& out) {
      EXPECT_LT(std::fabs(out[0][1499]), std::fabs(in[0][1499]) * 0.2f) << "closing on the silent sidechain";
      // Re-opening approaches unity within a rounding step (the one-pole law never lands on
      // it from below).
      for (std::size_t i = 3000; i < in[0].size(); ++i) ASSERT_NEAR(out[0][i], in[0][i], 1e-6f) << "open again, " << i;
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "AOneChannelMainBufferPassesUngated";
    s.settings = quick_settings();
    s.settings.output_db = -12.0f;
    s.main = Channels{quiet[0]};
    s.main[0][10] = 1e-39f;
    s.main[0][20] = std::numeric_limits<float>::quiet_NaN();
    s.main[0][30] = -std::numeric_limits<float>::infinity();
    s.check = [](const Channels& in, const Channels& out) {
      for (std::size_t i = 0; i < in[0].size(); ++i) {
        if (i == 10 || i == 20 || i == 30) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0][i]), 0u) << "not a normal number, " << i;
        } else {
          ASSERT_EQ(out[0][i], in[0][i]) << i;
        }
      }
    };
    list.push_back(s);
  }
  {
    Scenario s;
    s.name = "At44k1TheFadeTakes221Samples";
    s.rate = 44100.0f;
    s.settings = quick_settings();
    s.settings.range_db = 0.0f;
    s.settings.output_db = -6.0f;
    s.main = loud;
    s.bypass_from = 1000;
    s.check = [](const Channels& in, const Channels& out) {
      EXPECT_NE(out[0][1000 + 215], in[0][1000 + 215]);
      for (std::size_t i = 1000 + 221; i < in[0].size(); ++i) ASSERT_EQ(out[0][i], in[0][i]) << i;
    };
    list.push_back(s);
  }
  return list;
}

}  // namespace brimholt::gate::scenarios
