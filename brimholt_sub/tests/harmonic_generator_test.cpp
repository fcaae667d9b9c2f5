// The harmonic generator on its own: the amount 0 path, the drive's scale, what the layer is
// made of (against a model built from the shared biquad step), DC, silence, a moving cutoff
// and clear.
#include "brimholt_sub/src/lib/harmonic_generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <vector>

namespace brimholt::sub {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Deterministic noise in [-amplitude, amplitude].
std::vector<float> noise(std::size_t n, std::uint32_t seed, float amplitude) {
  std::vector<float> out(n);
  std::uint32_t s = seed * 2654435761u + 1u;
  for (float& x : out) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    x = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

// One channel of the generator written out with its own two filters: low-pass at the cutoff,
// tanh(k b) / k with the k given, the layer (s - b) + second 2 s^2 + third (4 s^3 - 3 s), the
// 10 Hz high-pass, and y = x + amount h.
struct ModelChannel {
  explicit ModelChannel(float drive_scale) : k(drive_scale) {}

  core::BiquadCoefficients lp, hp;
  float k;
  float h = 0.0f;
  float b = 0.0f;

  float step(float x, const HarmonicSettings& s) {
    lp.set(core::BiquadShape::LowPass, s.cutoff_hz, 0.0f, 0.707f, kRate);
    hp.set(core::BiquadShape::HighPass, 10.0f, 0.0f, 0.707f, kRate);
    b = core::biquad_step_flushed(lp, std::isnormal(x) ? x : 0.0f);
    const float d = core::portable_tanh(k * b) / k;
    float g = (d - b) + s.second * (2.0f * d * d) + s.third * (4.0f * d * d * d - 3.0f * d);
    if (!std::isnormal(g)) g = 0.0f;
    h = core::biquad_step_flushed(hp, g);
    return x + s.amount * h;
  }
};

TEST(PortableTanh, WithinThreeUlpsOfTheExactValueOddSaturatingAndNanKeeping) {
  std::uint32_t worst = 0;
  for (std::uint32_t i = 0; i < 4000000; ++i) {
    const float x = static_cast<float>(i) * 2.5e-6f;  // 0 .. 10
    const float ours = core::portable_tanh(x);
    const float library = static_cast<float>(std::tanh(static_cast<double>(x)));  // correctly rounded, nearly
    const std::uint32_t ulps = std::bit_cast<std::uint32_t>(ours) > std::bit_cast<std::uint32_t>(library)
                                   ? std::bit_cast<std::uint32_t>(ours) - std::bit_cast<std::uint32_t>(library)
                                   : std::bit_cast<std::uint32_t>(library) - std::bit_cast<std::uint32_t>(ours);
    worst = std::max(worst, ulps);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(core::portable_tanh(-x)), std::bit_cast<std::uint32_t>(-ours)) << x;
  }
  EXPECT_LE(worst, 3u);
  // Three units in the last place are at most 3 * 2^-23 relative.
  for (float x : {1e-30f, 3e-4f, 0.17328f, 0.19873f, 0.34657f, 0.5f, 4.0f})
    EXPECT_NEAR(core::portable_tanh(x), std::tanh(x), 3.6e-7f * std::tanh(x)) << x;
  EXPECT_EQ(core::portable_tanh(1e-40f), 1e-40f) << "a subnormal input comes back as it is";
  EXPECT_EQ(core::portable_tanh(9.0f), 1.0f);
  EXPECT_EQ(core::portable_tanh(-kInf), -1.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(core::portable_tanh(-0.0f)), std::bit_cast<std::uint32_t>(-0.0f));
  EXPECT_TRUE(std::isnan(core::portable_tanh(kNaN)));
}

TEST(HarmonicGenerator, AmountZeroReturnsTheRawInputForEverySample) {
  HarmonicGenerator g(kRate);
  HarmonicSettings s;
  s.amount = 0.0f;
  s.drive = 1.0f;
  std::vector<float> in = noise(2000, 1, 0.9f);
  const float specials[] = {kInf, -kInf, kNaN, 1e-40f, -0.0f, 0.0f, std::numeric_limits<float>::max(), -1e30f};
  for (std::size_t i = 0; i < std::size(specials); ++i) in[100 + 37 * i] = specials[i];
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float x = in[i];
    const StereoPair y = g.process({x, -x}, s);
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(y.left) && std::isnan(y.right)) << i;
    } else {
      ASSERT_EQ(y.left, x) << i;
      ASSERT_EQ(y.right, -x) << i;
    }
  }
  // The filters never took the specials in.
  for (const auto& f : g.filters()) {
    EXPECT_TRUE(std::isfinite(f.z1));
    EXPECT_TRUE(std::isfinite(f.z2));
  }
}

// The drive's scale k = 1 + 4 drive, and the layer's three parts, bit for bit against the
// model on both channels.
TEST(HarmonicGenerator, TheLayerIsTheDriveChangePlusBothHarmonicsHighPassed) {
  struct Case {
    const char* name;
    HarmonicSettings settings;
    float k;
  };
  const Case cases[] = {
      {"drive 0: k 1, drive change only", {120.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 1.0f},
      {"drive 1: k 5, drive change only", {120.0f, 1.0f, 0.0f, 0.0f, 1.0f}, 5.0f},
      {"drive 0.5: k 3, all parts", {250.0f, 0.5f, 0.7f, 0.4f, 0.6f}, 3.0f},
      {"heavy", {400.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 5.0f},
      {"second only", {60.0f, 0.25f, 1.0f, 0.0f, 0.5f}, 2.0f},
      {"third only", {30.0f, 0.25f, 0.0f, 1.0f, 0.5f}, 2.0f},
  };
  const std::vector<float> left = noise(6000, 2, 0.8f);
  const std::vector<float> right = noise(6000, 3, 0.3f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarmonicGenerator g(kRate);
    ModelChannel ml(c.k), mr(c.k);
    bool layer_seen = false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const StereoPair y = g.process({left[i], right[i]}, c.settings);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left), std::bit_cast<std::uint32_t>(ml.step(left[i], c.settings))) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y.right), std::bit_cast<std::uint32_t>(mr.step(right[i], c.settings)))
          << i;
      const auto& t = g.taps().values;
      ASSERT_EQ(t[HarmonicTaps::kInputLeft], left[i]);
      ASSERT_EQ(t[HarmonicTaps::kBassLeft], ml.b);
      ASSERT_EQ(t[HarmonicTaps::kHarmonicsLeft], ml.h);
      ASSERT_EQ(t[HarmonicTaps::kOutputLeft], y.left);
      ASSERT_EQ(t[4], 0.0f);
      ASSERT_EQ(t[5], 0.0f);
      layer_seen = layer_seen || std::fabs(ml.h) > 1e-4f;
    }
    EXPECT_TRUE(layer_seen) << "the case adds a layer";
  }
}

TEST(HarmonicGenerator, ADriveOfZeroIsGentlerThanADriveOfOne) {
  // With both harmonics off the layer is what the saturator took off the bass: about
  // -k^2 b^3 / 3 at low levels, so it grows with the drive.
  auto layer_energy = [](float drive) {
    HarmonicGenerator g(kRate);
    const HarmonicSettings s{120.0f, drive, 0.0f, 0.0f, 1.0f};
    double e = 0.0;
    for (std::size_t i = 0; i < 48000; ++i) {
      const float x = 0.3f * std::sin(2.0f * 3.14159265f * 60.0f * static_cast<float>(i) / kRate);
      const float y = g.process({x, x}, s).left;
      if (i > 4800) e += static_cast<double>(y - x) * static_cast<double>(y - x);
    }
    return e;
  };
  const double gentle = layer_energy(0.0f);
  const double hard = layer_energy(1.0f);
  EXPECT_GT(gentle, 0.0);
  EXPECT_GT(hard, 10.0 * gentle);
}

TEST(HarmonicGenerator, AConstantInputLeavesNoLastingChange) {
  // The bass filter passes the constant, so the layer is constant too; the DC filter takes
  // it out again, down to what its single-precision coefficients leak (under 1 % of it).
  for (float dc : {0.5f, -0.25f, 1.0f}) {
    SCOPED_TRACE(dc);
    HarmonicGenerator g(kRate);
    const HarmonicSettings s{400.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const float d = core::portable_tanh(5.0f * dc) / 5.0f;
    const float layer = (d - dc) + 2.0f * d * d + (4.0f * d * d * d - 3.0f * d);
    float y = 0.0f;
    for (int i = 0; i < 2 * 48000; ++i) y = g.process({dc, dc}, s).left;
    EXPECT_LT(std::fabs(y - dc), 0.01f * std::fabs(layer));
  }
}

TEST(HarmonicGenerator, SilenceBringsEveryMemoryToExactlyZero) {
  HarmonicGenerator g(kRate);
  const HarmonicSettings s{30.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // the longest ring-down
  const std::vector<float> in = noise(4800, 4, 1.0f);
  for (float x : in) g.process({x, 0.5f * x}, s);
  bool subnormal_seen = false;
  StereoPair y{};
  for (int i = 0; i < 10 * 48000; ++i) {
    y = g.process({0.0f, 0.0f}, s);
    for (const auto& f : g.filters())
      subnormal_seen = subnormal_seen || std::fpclassify(f.z1) == FP_SUBNORMAL || std::fpclassify(f.z2) == FP_SUBNORMAL;
  }
  EXPECT_FALSE(subnormal_seen);
  for (const auto& f : g.filters()) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.z1), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.z2), 0u);
  }
  EXPECT_EQ(y.left, 0.0f);
  EXPECT_EQ(y.right, 0.0f);
}

TEST(HarmonicGenerator, AMovingCutoffRedesignsEverySampleAndKeepsTheMemories) {
  // The 20 ms ramp of the smoother from 120 Hz to 400 Hz at 48 kHz: 960 steps.
  HarmonicGenerator g(kRate);
  ModelChannel ml(2.0f), mr(2.0f);
  HarmonicSettings s{120.0f, 0.25f, 0.3f, 0.2f, 0.5f};
  const std::vector<float> in = noise(2000, 5, 0.7f);
  for (std::size_t i = 0; i < 500; ++i) {
    g.process({in[i], in[i]}, s);
    ml.step(in[i], s);
    mr.step(in[i], s);
  }
  const core::BiquadCoefficients high_pass = g.filters()[HarmonicGenerator::kHighPassLeft];
  float previous_b0 = g.filters()[HarmonicGenerator::kLowPassLeft].b0;
  for (int step = 1; step <= 960; ++step) {
    s.cutoff_hz = 120.0f + 280.0f * static_cast<float>(step) / 960.0f;
    const float x = in[500 + static_cast<std::size_t>(step)];
    const StereoPair y = g.process({x, x}, s);
    const auto& lp = g.filters()[HarmonicGenerator::kLowPassLeft];
    ASSERT_NE(lp.b0, previous_b0) << "step " << step << " redesigned";
    ASSERT_EQ(lp.frequency, s.cutoff_hz);
    previous_b0 = lp.b0;
    // The model keeps its memories across every redesign: so must the generator.
    ASSERT_EQ(y.left, ml.step(x, s)) << step;
    ASSERT_EQ(y.right, mr.step(x, s)) << step;
  }
  const auto& hp = g.filters()[HarmonicGenerator::kHighPassLeft];
  EXPECT_EQ(hp.b0, high_pass.b0) << "the DC filter keeps its design";
  EXPECT_EQ(hp.frequency, 10.0f);
}

TEST(HarmonicGenerator, TheFirstSampleDesignsAllFourFiltersAndClearKeepsThem) {
  HarmonicGenerator g(kRate);
  for (const auto& f : g.filters()) {
    EXPECT_EQ(f.b0, 1.0f) << "a pass-through before the first sample";
    EXPECT_EQ(f.b1, 0.0f);
  }
  const HarmonicSettings s{200.0f, 0.5f, 0.5f, 0.5f, 1.0f};
  const std::vector<float> in = noise(300, 6, 0.5f);
  for (float x : in) g.process({x, x}, s);
  const auto designed = g.filters();
  EXPECT_EQ(designed[HarmonicGenerator::kLowPassLeft].frequency, 200.0f);
  EXPECT_EQ(designed[HarmonicGenerator::kLowPassRight].frequency, 200.0f);
  EXPECT_EQ(designed[HarmonicGenerator::kHighPassLeft].frequency, 10.0f);
  EXPECT_EQ(designed[HarmonicGenerator::kHighPassRight].frequency, 10.0f);
  EXPECT_NE(designed[HarmonicGenerator::kLowPassLeft].b0, 1.0f);

  g.clear();
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g.filters()[i].z1, 0.0f);
    EXPECT_EQ(g.filters()[i].z2, 0.0f);
    EXPECT_EQ(g.filters()[i].b0, designed[i].b0) << "the design stays";
    EXPECT_EQ(g.filters()[i].a1, designed[i].a1);
  }
  EXPECT_EQ(g.taps().values, (std::array<float, 6>{}));
  // After clear the generator runs as a fresh one does.
  HarmonicGenerator fresh(kRate);
  for (float x : in) ASSERT_EQ(g.process({x, x}, s).left, fresh.process({x, x}, s).left);
}

}  // namespace
}  // namespace brimholt::sub
