// The bus compressor's engine: the knee, the settled gain of the static curve, the timing
// coefficients, the sidechain blend and its high-pass, the soft clip, the crossfades and the
// screening of samples that are not normal numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "brimholt_bx4/src/dsp/bx4_engine.h"

namespace brimholt::bx4 {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float amplitude(float dbfs) { return std::pow(10.0f, dbfs / 20.0f); }

Bx4Frame settle(Bx4Engine& e, Bx4Frame in, const Bx4Settings& s, int n, std::optional<Bx4Frame> sc = std::nullopt) {
  Bx4Frame out;
  for (int i = 0; i < n; ++i) out = e.process(in, sc, s);
  return out;
}

struct KneeCase {
  float level_db, threshold_db, ratio, reduction_db;
};

TEST(Bx4StaticCurve, KneeAndBranches) {
  const KneeCase cases[] = {
      {-12.0f, -10.0f, 4.0f, 0.0f},           // T - 2: inside the knee, which gives 0 there
      {-12.5f, -10.0f, 4.0f, 0.0f},           // below the knee
      {-8.0f, -10.0f, 4.0f, -2.0f * 0.75f},   // T + 2: the knee meets the upper branch
      {-10.0f, -10.0f, 4.0f, -0.5f * 0.75f},  // knee centre: 2^2 * 0.125
      {-2.0f, -10.0f, 4.0f, -6.0f},           // above: -(8) * 0.75
      {0.0f, -20.0f, 10.0f, -18.0f},         {22.0f, 20.0f, 2.0f, -1.0f},
  };
  for (const KneeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level_db << " T " << c.threshold_db << " R " << c.ratio);
    EXPECT_NEAR(bx4_static_reduction_db(c.level_db, c.threshold_db, c.ratio), c.reduction_db, 1e-5f);
  }
  // Continuous across both knee edges.
  for (float edge : {-12.0f, -8.0f}) {
    EXPECT_NEAR(bx4_static_reduction_db(edge - 1e-3f, -10.0f, 4.0f),
                bx4_static_reduction_db(edge + 1e-3f, -10.0f, 4.0f), 2e-3f);
  }
}

TEST(Bx4Engine, DcAboveThresholdSettlesOnTheStaticCurve) {
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.threshold_db = -10.0f;
  s.ratio = 4.0f;
  const float x = amplitude(-2.0f);
  const Bx4Frame out = settle(e, {x, x}, s, 48000);
  EXPECT_NEAR(e.gain(), 0.501f, 0.001f);
  EXPECT_NEAR(out.left, x * e.gain(), 1e-5f);  // below the clip onset: the VCA alone
  EXPECT_NEAR(e.detector_level(), x, 1e-6f);
}

TEST(Bx4Engine, TimingCoefficientsAt44100) {
  Bx4Engine e(44100.0f);
  EXPECT_NEAR(e.attack_coefficient(), 0.9775794f, 2e-7f);
  EXPECT_NEAR(e.release_coefficient(), 0.99977326f, 2e-7f);
  EXPECT_NEAR(e.rms_coefficient(), 0.9999244f, 2e-7f);
  // A changed time is taken on the next sample, with its floor.
  Bx4Settings s;
  s.attack_ms = 0.01f;  // below the 0.05 ms floor
  s.release_ms = 0.5f;  // below the 1 ms floor
  e.process({0.0f, 0.0f}, std::nullopt, s);
  EXPECT_NEAR(e.attack_coefficient(), std::exp(-1.0f / (0.05f / 1000.0f * 44100.0f)), 1e-7f);
  EXPECT_NEAR(e.release_coefficient(), std::exp(-1.0f / (1.0f / 1000.0f * 44100.0f)), 1e-7f);
}

// The detector source: which blend compresses a loud main signal.
TEST(Bx4Engine, SidechainBlendChoosesTheDetector) {
  struct Case {
    const char* name;
    bool active;
    float mix;
    std::optional<Bx4Frame> sidechain;
    bool reduces;
  };
  const Case cases[] = {
      {"main detects", false, 1.0f, Bx4Frame{0.0f, 0.0f}, true},
      {"silent sidechain at mix 1", true, 1.0f, Bx4Frame{0.0f, 0.0f}, false},
      {"no usable sidechain falls back to main", true, 1.0f, std::nullopt, true},
      {"half blend of silence still hears main", true, 0.5f, Bx4Frame{0.0f, 0.0f}, true},
      {"mix above 1 is clamped", true, 3.0f, Bx4Frame{0.0f, 0.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bx4Engine e(48000.0f);
    Bx4Settings s;
    s.threshold_db = -20.0f;
    s.sidechain_active = c.active;
    s.sidechain_mix = c.mix;
    settle(e, {0.9f, -0.9f}, s, 4800, c.sidechain);
    if (c.reduces) {
      EXPECT_LT(e.gain(), 0.5f);
    } else {
      EXPECT_EQ(e.gain(), 1.0f);
    }
  }
  // A loud sidechain compresses a quiet main signal.
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.threshold_db = -20.0f;
  s.sidechain_active = true;
  settle(e, {0.01f, 0.01f}, s, 4800, Bx4Frame{0.9f, 0.9f});
  EXPECT_LT(e.gain(), 0.2f);
}

TEST(Bx4Engine, HighPassShapesOnlyTheDetector) {
  // DC at full scale: with the high-pass the detector hears nothing after it settles.
  Bx4Engine filtered(48000.0f);
  Bx4Engine plain(48000.0f);
  Bx4Settings s;
  s.threshold_db = -20.0f;
  s.mix = 0.0f;  // audible signal is the input alone, the detector still runs
  Bx4Settings hpf = s;
  hpf.sidechain_hpf = 3;
  const Bx4Frame a = settle(filtered, {0.5f, 0.5f}, hpf, 48000);
  const Bx4Frame b = settle(plain, {0.5f, 0.5f}, s, 48000);
  EXPECT_EQ(a.left, b.left);
  EXPECT_LT(filtered.detector_level(), 1e-4f);
  EXPECT_GT(plain.detector_level(), 0.49f);
  EXPECT_GT(filtered.gain(), 0.999f);
  EXPECT_NEAR(plain.gain(), amplitude(-10.5f), 0.002f);  // -6 dBFS over T -20 at R 4
  EXPECT_EQ(filtered.filter_left().frequency, 130.0f);

  // Switching the filter off and on keeps its state and its design.
  const core::BiquadCoefficients before = filtered.filter_left();
  Bx4Settings off = hpf;
  off.sidechain_hpf = 0;
  settle(filtered, {0.3f, 0.3f}, off, 100);
  EXPECT_EQ(filtered.filter_left().z1, before.z1);
  EXPECT_EQ(filtered.filter_left().z2, before.z2);
  EXPECT_EQ(filtered.filter_left().b0, before.b0);
}

TEST(Bx4Engine, SoftClipBoundsTheLoudestOutput) {
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.threshold_db = 20.0f;
  s.makeup_db = 15.0f;
  const Bx4Frame out = settle(e, {1.0f, -1.0f}, s, 10);
  EXPECT_EQ(e.gain(), 1.0f);
  const float expected = 0.7f + 0.3f * std::tanh(std::pow(10.0f, 0.75f) - 0.7f);
  EXPECT_NEAR(out.left, expected, 1e-6f);
  EXPECT_NEAR(out.left, 0.99997f, 1e-5f);
  EXPECT_NEAR(out.right, -expected, 1e-6f);
  // The clip's two sides of its onset, and its ceiling.
  EXPECT_EQ(soft_clip_07(0.69f), 0.69f);
  EXPECT_EQ(soft_clip_07(-0.69f), -0.69f);
  EXPECT_NEAR(soft_clip_07(0.7f), 0.7f, 1e-7f);
  EXPECT_LE(soft_clip_07(1e6f), 1.0f);
  EXPECT_TRUE(std::isnan(soft_clip_07(kNaN)));
}

TEST(Bx4Engine, BypassCrossfadeTakes240SamplesAt48kAndNoneAfterReset) {
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.makeup_db = -6.0f;  // the processed signal differs from the dry one
  s.bypass = true;
  // The first sample after construction takes the bypass at once.
  EXPECT_EQ(e.process({0.5f, 0.5f}, std::nullopt, s).left, 0.5f);
  s.bypass = false;
  int steps = 0;
  while (e.dry().mix().bypass > 0.0f && steps < 1000) {
    e.process({0.5f, 0.5f}, std::nullopt, s);
    ++steps;
  }
  // 240 steps of 1/240 in f32: the last leaves a rounding residue that the 241st clears.
  EXPECT_GE(steps, 240);
  EXPECT_LE(steps, 241);
  e.reset();
  s.bypass = true;
  EXPECT_EQ(e.process({0.5f, 0.5f}, std::nullopt, s).left, 0.5f);
  EXPECT_EQ(e.dry().mix().bypass, 1.0f);
}

TEST(Bx4Engine, DeltaPlaysTheParallelDifference) {
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.makeup_db = -6.0f;
  s.mix = 0.5f;
  s.delta = true;
  const Bx4Frame out = e.process({0.4f, -0.4f}, std::nullopt, s);
  const float wet = 0.4f * std::pow(10.0f, -6.0f / 20.0f);
  EXPECT_NEAR(out.left, 0.5f * (wet - 0.4f), 1e-6f);
  s.bypass = true;  // bypass wins over delta
  Bx4Engine b(48000.0f);
  EXPECT_EQ(b.process({0.4f, -0.4f}, std::nullopt, s).left, 0.4f);
}

TEST(Bx4Engine, SamplesThatAreNotNormalReadAsZero) {
  const float bad[] = {kNaN, kInf, -kInf, 1e-40f};
  for (float x : bad) {
    SCOPED_TRACE(x);
    Bx4Engine e(48000.0f);
    Bx4Settings s;
    s.sidechain_active = true;
    s.sidechain_hpf = 2;
    const Bx4Frame out = e.process({x, x}, Bx4Frame{x, x}, s);
    EXPECT_EQ(out.left, 0.0f);
    EXPECT_EQ(out.right, 0.0f);
    EXPECT_EQ(e.input_mean_square(), 0.0f);
    EXPECT_EQ(e.gain(), 1.0f);
    // The next normal sample meters and compresses as usual.
    settle(e, {0.9f, 0.9f}, s, 4800, Bx4Frame{0.9f, 0.9f});
    EXPECT_GT(e.input_mean_square(), 0.0f);
    EXPECT_TRUE(std::isfinite(e.gain()));
  }
}

TEST(Bx4Engine, ResetKeepsTheTimesAndClearsTheState) {
  Bx4Engine e(48000.0f);
  Bx4Settings s;
  s.threshold_db = -20.0f;
  s.attack_ms = 5.0f;
  s.sidechain_hpf = 1;
  settle(e, {0.9f, 0.9f}, s, 4800);
  const float attack = e.attack_coefficient();
  e.reset();
  EXPECT_EQ(e.gain(), 1.0f);
  EXPECT_EQ(e.detector_level(), 0.0f);
  EXPECT_EQ(e.input_mean_square(), 0.0f);
  EXPECT_EQ(e.output_mean_square(), 0.0f);
  EXPECT_EQ(e.filter_left().z1, 0.0f);
  EXPECT_EQ(e.filter_left().frequency, 60.0f);
  EXPECT_EQ(e.attack_coefficient(), attack);
}

TEST(Bx4Engine, LongSilenceLeavesNoSubnormalAverage) {
  Bx4Engine e(22050.0f);
  Bx4Settings s;
  settle(e, {0.5f, 0.5f}, s, 100);
  for (int i = 0; i < 22050 * 40; ++i) e.process({0.0f, 0.0f}, std::nullopt, s);
  const float m = e.input_mean_square();
  EXPECT_TRUE(m == 0.0f || std::isnormal(m));
}

}  // namespace
}  // namespace brimholt::bx4

namespace brimholt::bx4 {
namespace {

// The gain computer's logarithm and exponential against the library's, over their ranges.
TEST(Bx4FastMath, MatchesTheLibraryClosely) {
  for (float x = 1e-10f; x < 1e6f; x *= 1.37f) {
    ASSERT_NEAR(fast_log2(x), std::log2(x), 2e-6f * std::max(1.0f, std::fabs(std::log2(x)))) << x;
  }
  for (float y = -125.0f; y < 127.0f; y += 0.173f) {
    const float want = std::exp2(y);
    ASSERT_NEAR(fast_exp2(y), want, 4e-7f * want) << y;
  }
  EXPECT_EQ(fast_exp2(-200.0f), 0.0f);
  EXPECT_TRUE(std::isnan(fast_exp2(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(fast_exp2(0.0f), 1.0f);
  for (float u = 0.0f; u < 20.0f; u += 0.01f) ASSERT_NEAR(fast_tanh_positive(u), std::tanh(u), 3e-7f) << u;
}

}  // namespace
}  // namespace brimholt::bx4
