// The band engine against the literal frame-at-a-time reference: random settings, random
// block sizes, automation ramps, solo, dynamics, slope and band switches, bypass and delta,
// non-finite and silent stretches of input. Outputs, dynamic gains and the published
// designs must agree bit for bit, with 128-bit and with 256-bit vectors.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "brimholt_eq/tests/reference_engine.h"
#include "framework/plugin/params.h"

namespace brimholt::eq {
namespace {

// Two parameter sets kept equal: one drives the engine, one the reference.
struct TwinParams {
  // Two sets are needed because reading a smoother moves it on: reference_frame steps the output
  // smoother once per frame, and a shared set would be advanced by the engine and by the
  // reference.
  EqParams a, b;
  // Each map is built over its own set, so the sets have to be declared before the maps.
  plugin::ParamMap map_a{a}, map_b{b};

  void set(const std::string& id, float plain) {
    // The id must name an existing parameter, since the result of the lookup is dereferenced
    // directly.
    map_a.entry(*map_a.index_of_id(id)).param->set_plain_value(plain);
    map_b.entry(*map_b.index_of_id(id)).param->set_plain_value(plain);
  }
  // Called once per block after the changes, so that both sets start the same ramps towards the
  // new values; snap() skips the ramp instead.
  void sync(float rate) {
    map_a.sync_smoothers(rate);
    map_b.sync_smoothers(rate);
  }
  void snap() {
    map_a.snap_smoothers();
    map_b.snap_smoothers();
  }
};

// The count is capped at 12, the number of band slots that reference_frame fills. These switches
// are read once and then hold for the whole block.
BlockControls controls_of(const EqParams& p) {
  return {static_cast<std::uint64_t>(std::min(p.active_bands_count.value(), 12)), p.bypass.value(), p.delta.value()};
}

// Must be called exactly once per frame and in frame order, because next() advances the output
// smoother. The switches come from c, so they cannot change within a block, while the smoothed
// values can.
FrameSettings reference_frame(EqParams& p, const BlockControls& c) {
  FrameSettings s;
  s.active_count = c.active_count;
  s.bypass = c.bypass;
  s.delta = c.delta;
  for (std::size_t i = 0; i < 12; ++i) s.bands[i] = band_settings(p.bands[i], static_cast<std::int32_t>(i));
  s.output_gain_db = p.output.smoothed.next();
  return s;
}

// Makes up to six changes, and each value is drawn once and then set in both sets, which keeps
// them equal. A draw of 15 changes nothing. The band prefix is drawn even for global parameters,
// so every change takes the same number of band draws.
void random_changes(std::mt19937& rng, TwinParams& t) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  const int changes = pick(0, 6);
  for (int c = 0; c < changes; ++c) {
    const std::string b = "b" + std::to_string(pick(1, 12)) + "_";
    switch (pick(0, 15)) {
      case 0: t.set("active_bands_count", static_cast<float>(pick(0, 12))); break;
      case 1: t.set(b + "enable", static_cast<float>(pick(0, 1))); break;
      case 2: t.set(b + "type", static_cast<float>(pick(0, 5))); break;
      case 3: t.set(b + "freq", real(10.0f, 22000.0f)); break;
      case 4: t.set(b + "gain", real(-30.0f, 30.0f)); break;
      case 5: t.set(b + "q", real(0.05f, 18.0f)); break;
      // True for one draw in five, so solo is mostly off and the other bands stay audible in the
      // comparison.
      case 6: t.set(b + "solo", static_cast<float>(pick(0, 4) == 0)); break;
      case 7: t.set(b + "present", static_cast<float>(pick(0, 5) != 0)); break;
      case 8: t.set(b + "dynamic", static_cast<float>(pick(0, 1))); break;
      case 9: t.set(b + "threshold", real(-72.0f, 0.0f)); break;
      case 10: t.set(b + "range", real(-24.0f, 24.0f)); break;
      case 11: t.set(b + "slope", static_cast<float>(pick(0, 2))); break;
      case 12: t.set("bypass", static_cast<float>(pick(0, 3) == 0)); break;
      case 13: t.set("delta", static_cast<float>(pick(0, 3) == 0)); break;
      case 14: t.set("output", real(-24.0f, 24.0f)); break;
      default: break;
    }
  }
}

// The style is drawn once per call and holds for the whole block: 0 to 14 gives silence, 15 to 29
// noise around 1e-20, and the rest noise up to 0.8. In the two noise styles about one sample in a
// hundred becomes NaN and another infinity.
std::vector<float> signal(std::mt19937& rng, std::size_t n) {
  std::vector<float> x(n);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 99);
  const int style = kind(rng);
  for (auto& v : x) {
    if (style < 15) {
      v = 0.0f;  // silence: states decay through the flush threshold
    } else {
      // The square of 1e-20 is 1e-40, below the smallest normal float, so these blocks reach the
      // subnormal range that ordinary levels miss.
      v = u(rng) * (style < 30 ? 1e-20f : 0.8f);
      const int k = kind(rng);
      if (k == 0) v = std::numeric_limits<float>::quiet_NaN();
      if (k == 1) v = std::numeric_limits<float>::infinity();
    }
  }
  return x;
}

// Compares bit patterns because == would call 0 and -0 equal and would never match two NaNs. A
// failed ASSERT leaves only this helper; the calling loop goes on.
void expect_same_bits(float engine, float reference, const char* what, std::size_t frame) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(engine), std::bit_cast<std::uint32_t>(reference))
      << what << " frame " << frame << ": engine " << engine << ", reference " << reference;
}

// Plays the same random scenario through both: the engine takes a block in one call, the reference
// one frame at a time. Every draw comes from one generator, so a seed repeats its scenario
// exactly, but adding or moving a draw changes everything after it.
void run_scenario(std::uint32_t seed, float rate, VectorWidth width) {
  std::mt19937 rng(seed);
  TwinParams t;
  // Start with something going on: several bands, a cut, a dynamic bell.
  t.set("active_bands_count", 6);
  for (int n = 1; n <= 6; ++n) t.set("b" + std::to_string(n) + "_enable", 1);
  t.set("b1_slope", 2);
  t.set("b3_dynamic", 1);
  t.set("b3_threshold", -40);
  t.set("b3_gain", 6);
  // The starting values apply at once; only the changes made inside the block loop are ramped.
  t.snap();

  EqEngine engine(rate);
  engine.set_vector_width(width);
  testing::ReferenceEngine reference(rate);
  ResponseTelemetry telemetry;

  // Runs on across blocks, so a failure names the frame within the whole scenario.
  std::size_t frame_index = 0;
  for (int block = 0; block < 60; ++block) {
    random_changes(rng, t);
    t.sync(rate);
    // In about one block in 31 both sides are reset together. The parameters and their ramps are
    // left alone.
    if (std::uniform_int_distribution<int>(0, 30)(rng) == 0) {
      engine.reset();
      reference.reset();
    }
    // Zero gives an empty block, which must change nothing, and most other lengths are no multiple
    // of the vector width, so the leftover frames are tested too.
    const std::uint32_t n = std::uniform_int_distribution<std::uint32_t>(0, 700)(rng);
    const std::vector<float> left = signal(rng, n), right = signal(rng, n);
    std::vector<float> out_l(n), out_r(n);
    const BlockControls ca = controls_of(t.a);
    engine.process(t.a, ca, left.data(), right.data(), out_l.data(), out_r.data(), n);
    const BlockControls cb = controls_of(t.b);
    for (std::uint32_t i = 0; i < n; ++i, ++frame_index) {
      const core::StereoFrame want = reference.process_frame({left[i], right[i]}, reference_frame(t.b, cb));
      expect_same_bits(out_l[i], want.left, "left", frame_index);
      expect_same_bits(out_r[i], want.right, "right", frame_index);
    }
    for (std::size_t b = 0; b < 12; ++b) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(engine.dynamic_gain_db()[b]),
                std::bit_cast<std::uint32_t>(reference.gains()[b]))
          << "band " << b << " after block " << block;
      // Only the left channel of the reference is consulted here, for the enabled state, the
      // design and the section count.
      ASSERT_EQ(engine.bank().band_processed(b), reference.left().was_enabled(b));
      if (engine.bank().band_processed(b)) {
        // Designs are compared only for processed bands, and through the first section; the number
        // of sections is checked on its own.
        ASSERT_EQ(engine.bank().band_coefficients(b), reference.left().section(b, 0).design().coefficients());
        ASSERT_EQ(engine.bank().band_section_count(b), reference.left().count(b));
      }
    }
  }
}

class EngineAgainstReference : public ::testing::TestWithParam<std::tuple<std::uint32_t, float, VectorWidth>> {};

TEST_P(EngineAgainstReference, BitForBit) {
  const auto [seed, rate, width] = GetParam();
  // A width that the processor lacks comes back as a different one. Skipping then avoids reporting
  // a pass for a width that never ran.
  if (supported_width(width) != width) GTEST_SKIP() << "the processor lacks these vectors";
  run_scenario(seed, rate, width);
}

// Six seeds, two rates and three widths make 36 runs.
INSTANTIATE_TEST_SUITE_P(
    Seeds, EngineAgainstReference,
    ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 5u, 6u), ::testing::Values(44100.0f, 96000.0f),
                       ::testing::Values(VectorWidth::k128, VectorWidth::k256, VectorWidth::k512)));

// Explicit settings that may change every frame, switches included, one frame per call.
TEST(EngineAgainstReference, FrameAtATimeWithSettingsChangingEveryFrame) {
  for (VectorWidth width : {VectorWidth::k128, VectorWidth::k512}) {
    std::mt19937 rng(77);
    EqEngine engine(48000.0f);
    engine.set_vector_width(width);
    testing::ReferenceEngine reference(48000.0f);
    // The settings go straight to both sides with no smoothers in between, so one set serves both.
    // It keeps its state from frame to frame, and the changes add up.
    FrameSettings s;
    s.active_count = 12;
    for (std::size_t i = 0; i < 12; ++i) {
      s.bands[i].index = static_cast<std::int32_t>(i);
      s.bands[i].enabled = true;
      s.bands[i].band_type = static_cast<std::uint8_t>(i % 6);
      s.bands[i].frequency = 100.0f * static_cast<float>(i + 1);
    }
    // Of the twelve equally likely choices, 0 to 7 flip or redraw one switch, and the four left
    // over move the continuous settings in the default branch.
    std::uniform_int_distribution<int> pick(0, 11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int frame = 0; frame < 20000; ++frame) {
      BandSettings& b = s.bands[static_cast<std::size_t>(pick(rng))];
      switch (pick(rng)) {
        case 0: b.enabled = !b.enabled; break;
        case 1: b.band_type = static_cast<std::uint8_t>(pick(rng) % 6); break;
        // Gives 1, 2 or 4 sections: a draw of 5 leaves 5 % 3 = 2, and 1 << 2 is 4.
        case 2: b.sections = std::uint64_t{1} << (pick(rng) % 3); break;
        case 3: b.solo = pick(rng) == 0; break;
        case 4: b.dynamic = !b.dynamic; break;
        case 5: s.active_count = static_cast<std::uint64_t>(pick(rng)); break;
        case 6: s.bypass = pick(rng) == 0; break;
        case 7: s.delta = pick(rng) == 0; break;
        default:
          b.frequency = 20.0f + 10000.0f * std::abs(u(rng));
          b.gain_db = 12.0f * u(rng);
          b.threshold_db = -30.0f + 10.0f * u(rng);
          s.output_gain_db = 3.0f * u(rng);
          break;
      }
      const float l = 0.5f * u(rng), r = 0.5f * u(rng);
      const core::StereoFrame got = engine.process_frame({l, r}, s);
      const core::StereoFrame want = reference.process_frame({l, r}, s);
      expect_same_bits(got.left, want.left, "left", static_cast<std::size_t>(frame));
      expect_same_bits(got.right, want.right, "right", static_cast<std::size_t>(frame));
    }
  }
}

}  // namespace
}  // namespace brimholt::eq
