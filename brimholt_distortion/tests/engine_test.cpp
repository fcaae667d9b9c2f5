// The distortion engine sample by sample: ramp and crossfade lengths, what the first sample
// after new or reset takes, the mix, delta and bypass tail, the model filters, model and
// character glides, and the guard on what leaves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"

namespace brimholt::distortion {
namespace {

constexpr float kPi = 3.14159265358979f;

// Left and right come from one generator in turn, so the two channels differ and a swap of
// channels shows up in a comparison.
std::vector<StereoFrame> noise(std::size_t n, std::uint32_t seed, float amplitude = 0.5f) {
  std::vector<StereoFrame> out(n);
  std::uint32_t s = seed * 2654435761u + 1u;
  // The state is captured by reference so that it advances from call to call; a copy would repeat
  // the same sample.
  const auto next = [&s, amplitude] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  };
  // Braces fix the order of evaluation, left before right, which keeps the sequence the same with
  // every compiler.
  for (auto& f : out) f = {next(), next()};
  return out;
}

// Comparing bits tells +0 from -0, which == does not, and makes "exactly" in these tests literal.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// |H| of a biquad at f Hz.
float magnitude(const core::BiquadCoefficients& c, float f, float rate) {
  // z1 stands for one sample of delay on the unit circle and z2 for two. The coefficients are
  // taken as normalised, with a leading 1 in the denominator; at 0 Hz both are 1 and the result is
  // (b0 + b1 + b2) / (1 + a1 + a2).
  const std::complex<double> z1 = std::polar(1.0, -2.0 * double(kPi) * double(f) / double(rate));
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> h =
      (double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2) / (1.0 + double(c.a1) * z1 + double(c.a2) * z2);
  return static_cast<float>(std::abs(h));
}

TEST(DistortionEngine, RampsLast20msAndCrossfades5msAtAtLeast1kHz) {
  struct Case {
    float rate;
    std::uint32_t ramp;
    float step;
  };
  // 20 ms at 48 kHz is 960 samples and 5 ms is 240. At 44.1 kHz 5 ms is 220.5 samples, taken as
  // 221. The 500 Hz row gets the lengths of 1 kHz, 20 and 5, not 10 and 2.5.
  const Case cases[] = {{48000.0f, 960, 1.0f / 240.0f},
                        {44100.0f, 882, 1.0f / 221.0f},
                        {1000.0f, 20, 1.0f / 5.0f},
                        {500.0f, 20, 1.0f / 5.0f},
                        {192000.0f, 3840, 1.0f / 960.0f}};
  for (const Case& c : cases) {
    const DistortionEngine e(c.rate);
    EXPECT_EQ(e.ramp_steps(), c.ramp) << c.rate;
    EXPECT_EQ(e.crossfade_step(), c.step) << c.rate;
  }
}

TEST(DistortionEngine, A500HzHostBehavesExactlyAs1kHz) {
  DistortionEngine slow(500.0f), reference(1000.0f);
  const auto in = noise(400, 3);
  DistortionSettings s;
  s.multiband = true;
  s.eq_enabled = true;
  s.eq_nodes[1].gain = 6.0f;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Changes sit 40 samples apart, twice the 20-sample ramp at 1 kHz, so each glide finishes
    // before the next begins.
    if (i == 50) s.model = DistortionModel::Overdrive;
    if (i == 90) s.character = DistortionCharacter::Aggressive;
    if (i == 130) s.band_enabled[1] = false;
    if (i == 170) s.bypass = true;
    const StereoFrame a = slow.process(in[i], s), b = reference.process(in[i], s);
    ASSERT_EQ(bits(a.left), bits(b.left)) << i;
    ASSERT_EQ(bits(a.right), bits(b.right)) << i;
  }
}

TEST(DistortionEngine, TheFirstSampleAfterNewOrResetTakesEverySwitchAtItsTarget) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.model = DistortionModel::Overdrive;
  s.character = DistortionCharacter::Vintage;
  s.multiband = true;
  s.band_enabled = {true, false, true};
  s.eq_enabled = true;
  s.eq_nodes[2].gain = 4.0f;
  s.delta = true;
  // Reads the engine's state after a process call: the chosen model weighs 1 and the others 0, and
  // every switch sits at 0 or 1, with nothing left in between.
  const auto check = [&e](const DistortionSettings& now) {
    for (std::size_t m = 0; m < kModelCount; ++m)
      EXPECT_EQ(e.model_weight(static_cast<DistortionModel>(m)),
                m == static_cast<std::size_t>(now.model) ? 1.0f : 0.0f);
    EXPECT_EQ(e.current_constants(), character_constants(now.character));
    EXPECT_EQ(e.multiband_weight(), now.multiband ? 1.0f : 0.0f);
    EXPECT_EQ(e.eq_node_weight(2), now.eq_enabled ? 1.0f : 0.0f);
    EXPECT_EQ(e.dry_mix().delta, now.delta ? 1.0f : 0.0f);
    EXPECT_EQ(e.dry_mix().bypass, now.bypass ? 1.0f : 0.0f);
  };
  e.process({0.25f, -0.25f}, s);
  check(s);
  // Run with other switches for a while, then reset and change everything at once.
  DistortionSettings t;
  // 100 samples are far fewer than the 960 of a ramp, so the glides from s to t are still under
  // way when reset comes, and reset has to drop them rather than let them finish.
  for (int i = 0; i < 100; ++i) e.process({0.1f, 0.1f}, t);
  e.reset();
  s.model = DistortionModel::Drive;
  s.character = DistortionCharacter::Clean;
  s.multiband = false;
  s.eq_enabled = false;
  s.delta = false;
  s.bypass = true;
  const StereoFrame out = e.process({0.3f, -0.2f}, s);
  check(s);
  EXPECT_EQ(out.left, 0.3f);  // bypass at full weight from the first sample
  EXPECT_EQ(out.right, -0.2f);
}

TEST(DistortionEngine, MixZeroDeliversVolumeTimesInputExactly) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.mix = 0.0f;
  // Full drive and a 12 dB trim would make a leak of the wet path, or a trim applied to the dry
  // one, obvious.
  s.saturation = 1.0f;
  s.input = 12.0f;
  const auto in = noise(2000, 5, 0.9f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Volume steps through 0, 1/96, ... 1, a new value each sample, so an exact match also shows
    // that it is applied without smoothing. At volume 0 the product can be -0, hence the same
    // guard on the expected value.
    s.volume = static_cast<float>(i % 97) / 96.0f;
    const StereoFrame out = e.process(in[i], s);
    ASSERT_EQ(bits(out.left), bits(core::zero_if_not_normal(s.volume * in[i].left))) << i;
    ASSERT_EQ(bits(out.right), bits(core::zero_if_not_normal(s.volume * in[i].right))) << i;
  }
}

TEST(DistortionEngine, DeltaOfAnUnmixedUnitVolumeSignalIsSilentOnceTheSlewEnds) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.mix = 0.0f;
  s.volume = 1.0f;
  const auto in = noise(1000, 7);
  // Gets past the first sample, on which delta would jump to its target instead of slewing.
  for (std::size_t i = 0; i < 100; ++i) e.process(in[i], s);
  s.delta = true;
  bool heard = false;
  for (std::size_t i = 100; i < in.size(); ++i) {
    const StereoFrame out = e.process(in[i], s);
    // The slew moves 1/240 per sample, starting at sample 100. Samples 100 to 338 must be heard at
    // least once and those from 340 on must be silent; 339, where the 240th step lands, is left to
    // neither check.
    if (i < 100 + 239) heard = heard || out.left != 0.0f;
    if (i >= 100 + 240) {
      ASSERT_EQ(bits(out.left), 0u) << i;
      ASSERT_EQ(bits(out.right), 0u) << i;
    }
  }
  EXPECT_TRUE(heard) << "the slew takes 240 samples";
}

TEST(DistortionEngine, SettledBypassDeliversTheInputWhateverMixVolumeAndDelta) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.saturation = 1.0f;
  s.model = DistortionModel::Drive;
  s.multiband = true;
  s.eq_enabled = true;
  s.eq_nodes[0].gain = 12.0f;
  const auto in = noise(3000, 9);
  for (std::size_t i = 0; i < 500; ++i) e.process(in[i], s);
  s.bypass = true;
  for (std::size_t i = 500; i < in.size(); ++i) {
    // Delta flips every 300 samples, while mix and volume cycle through 11 and 7 values. Since 11
    // and 7 share no factor, all 77 pairs of the two occur during settled bypass.
    s.delta = (i / 300) % 2 == 1;
    s.mix = static_cast<float>(i % 11) / 10.0f;
    s.volume = static_cast<float>(i % 7) / 6.0f;
    const StereoFrame out = e.process(in[i], s);
    if (i >= 500 + 240) {
      ASSERT_EQ(bits(out.left), bits(in[i].left)) << i;
      ASSERT_EQ(bits(out.right), bits(in[i].right)) << i;
    }
  }
}

TEST(DistortionEngine, ToneShapesTheModelFilters) {
  constexpr float kRate = 48000.0f;
  struct Case {
    DistortionModel model;
    float color;
    float first_db_at_1200;  // the first filter's gain at 1200 Hz
    bool flat;               // both filters flat at every frequency
  };
  const Case cases[] = {
      {DistortionModel::Distortion, 0.5f, 6.0f, false},
      {DistortionModel::Distortion, 0.0f, 0.0f, true},
      {DistortionModel::Distortion, 1.0f, 12.0f, false},
      {DistortionModel::Drive, 0.5f, 0.0f, true},
  };
  for (const Case& c : cases) {
    DistortionEngine e(kRate);
    DistortionSettings s;
    s.model = c.model;
    s.color = c.color;
    // One silent sample is enough: the filters are designed inside process, and the first sample
    // takes model and tone without a glide.
    e.process({0.0f, 0.0f}, s);
    const ModelStage& st = e.bank(0).stages[static_cast<std::size_t>(c.model)];
    EXPECT_NEAR(20.0f * std::log10(magnitude(st.first_left, 1200.0f, kRate)), c.first_db_at_1200, 1e-3f);
    // Both channels must share one design, which lets the magnitude checks look at the left filter
    // alone.
    EXPECT_EQ(st.first_right.b0, st.first_left.b0);
    if (c.flat)
      for (float f : {50.0f, 300.0f, 3000.0f, 15000.0f}) {
        EXPECT_NEAR(magnitude(st.first_left, f, kRate), 1.0f, 1e-5f) << f;
        EXPECT_NEAR(magnitude(st.second_left, f, kRate), 1.0f, 1e-5f) << f;
      }
  }
  // Overdrive: its shelf is flat at tone 0.5, a high-pass at the character's corner before it.
  DistortionEngine e(kRate);
  DistortionSettings s;
  s.model = DistortionModel::Overdrive;
  e.process({0.0f, 0.0f}, s);
  const ModelStage& st = e.bank(0).stages[2];
  for (float f : {50.0f, 3200.0f, 15000.0f}) EXPECT_NEAR(magnitude(st.second_left, f, kRate), 1.0f, 1e-5f) << f;
  // A second-order high-pass has a gain equal to its Q at the corner, here 0.707.
  EXPECT_NEAR(magnitude(st.first_left, 720.0f, kRate), 0.707f, 1e-3f);  // Warm's corner
  // Far below the corner the gain falls with the square of the frequency: (50 / 720)^2 is about
  // 0.005.
  EXPECT_LT(magnitude(st.first_left, 50.0f, kRate), 0.01f);
}

TEST(DistortionEngine, AModelSwitchSumsBothModelsFor20msAndTheSilentOneRestartsCleared) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  const auto in = noise(3000, 11);
  for (std::size_t i = 0; i < 500; ++i) e.process(in[i], s);
  // Shows that the filter memory holds something, without which the zeros checked at the end would
  // prove nothing.
  EXPECT_NE(e.bank(0).stages[0].first_left.z1, 0.0f);
  s.model = DistortionModel::Drive;
  for (std::size_t i = 500; i < 500 + 960; ++i) {
    e.process(in[i], s);
    const float a = e.model_weight(DistortionModel::Distortion), b = e.model_weight(DistortionModel::Drive);
    ASSERT_NEAR(a + b, 1.0f, 1e-6f) << i;
    // Sample 500 takes the first of 960 steps and sample 1459 the last. On that last one the old
    // model's weight reaches 0, so it already stops running.
    ASSERT_EQ(e.bank(0).active[0], i < 500 + 959) << i;  // the fading model runs
    ASSERT_TRUE(e.bank(0).active[1]);
  }
  EXPECT_EQ(e.model_weight(DistortionModel::Distortion), 0.0f);
  EXPECT_EQ(e.model_weight(DistortionModel::Drive), 1.0f);
  // The memory is checked one sample after the fade has ended.
  e.process(in[1500], s);
  const ModelStage& silent = e.bank(0).stages[0];
  EXPECT_FALSE(e.bank(0).active[0]);
  for (const core::BiquadCoefficients* f : {&silent.first_left, &silent.first_right}) {
    EXPECT_EQ(f->z1, 0.0f);
    EXPECT_EQ(f->z2, 0.0f);
  }
  EXPECT_EQ(e.model_weight(DistortionModel::Overdrive), 0.0f);
  EXPECT_FALSE(e.bank(0).active[2]) << "a model never selected never runs";
}

TEST(DistortionEngine, CleanToAggressiveUnderOverdriveGlidesTheHighPassOver20ms) {
  constexpr float kRate = 48000.0f;
  DistortionEngine e(kRate);
  DistortionSettings s;
  s.model = DistortionModel::Overdrive;
  s.character = DistortionCharacter::Clean;
  e.process({0.1f, 0.1f}, s);
  EXPECT_EQ(e.current_constants().highpass_hz, 180.0f);
  s.character = DistortionCharacter::Aggressive;
  for (std::uint32_t k = 1; k <= 960; ++k) {
    e.process({0.1f, 0.1f}, s);
    const float r = k == 960 ? 1.0f : static_cast<float>(k) / 960.0f;
    // Exact equality at each step asks for a value computed from the start and the step number; a
    // sum of small increments would drift. Halfway, at k = 480, it is 180 + 0.5 * 920 = 640 Hz.
    ASSERT_EQ(e.current_constants().highpass_hz, 180.0f + r * (1100.0f - 180.0f)) << k;
    const core::BiquadDesign d =
        core::biquad_design(core::BiquadShape::HighPass, e.current_constants().highpass_hz, 0.0f, 0.707f, kRate);
    // The coefficient has to follow the corner on every sample. A design refreshed only now and
    // then would pass the check above and fail here.
    ASSERT_EQ(e.bank(0).stages[2].first_left.b0, d.b0) << "redesigned every sample of the glide, " << k;
  }
  EXPECT_EQ(e.current_constants(), character_constants(DistortionCharacter::Aggressive));
}

TEST(DistortionEngine, WhatIsNotANormalNumberLeavesAsZero) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.mix = 0.0f;
  s.volume = 1.0f;
  // Two subnormals, both infinities and a NaN. With mix 0 and volume 1 they reach the output stage
  // unshaped.
  const float cases[] = {1e-40f, -1e-39f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  for (float x : cases) {
    const StereoFrame out = e.process({x, 0.5f}, s);
    EXPECT_EQ(bits(out.left), 0u) << x;
    // The guard works per channel: a bad left sample must not disturb the right one.
    EXPECT_EQ(out.right, 0.5f);
  }
  // Fully wet at the highest trim and drive, the same.
  s = DistortionSettings{};
  s.input = 24.0f;
  s.saturation = 1.0f;
  s.volume = 1.0f;
  for (float x : cases) {
    const StereoFrame out = e.process({x, x}, s);
    // The value itself is not fixed, since the saturator may turn an infinity into an ordinary
    // number. Only a normal number or +0 may leave; -0 fails as well.
    EXPECT_TRUE(std::isnormal(out.left) || bits(out.left) == 0u) << x;
  }
}

}  // namespace
}  // namespace brimholt::distortion
