// The optical leveller's engine: where the cell settles for each curve, the onset, silence,
// the program-dependent release, the curve switch, warmth, the crossfades, the flush of what is
// not a normal number, the external detector, and the coefficients it keeps per rate against
// the same law computed afresh on every sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "brimholt_op6/src/dsp/op6_engine.h"

namespace brimholt::op6 {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Holds one input frame and one set of settings for n samples and returns the last output. The
// state stays in e, so a test can chain calls to drive the cell through successive stages.
core::StereoFrame run(Op6Engine& e, core::StereoFrame in, const Op6Settings& s, int n,
                      std::optional<core::StereoFrame> side = std::nullopt) {
  core::StereoFrame out;
  for (int i = 0; i < n; ++i) out = e.process(in, side, s);
  return out;
}

// At 0 dB the makeup factor is exactly 1, so output divided by input is the cell's gain alone.
Op6Settings unity() {
  Op6Settings s;
  s.makeup_gain = 0.0f;
  return s;
}

TEST(Op6Engine, SettlesOnTheCurveOfEachMode) {
  struct Case {
    bool limit;
    float gain;
  };
  // Peak reduction 1 drives a -20 dBFS peak to 30 dB: 3:1 leaves 10^(-1) of it, 10:1 10^(-1.35).
  for (const Case& c : {Case{false, 0.1f}, Case{true, 0.0447f}}) {
    SCOPED_TRACE(c.limit);
    Op6Engine e(44100.0f);
    Op6Settings s = unity();
    s.peak_reduction = 1.0f;
    s.limit_mode = c.limit;
    // One second is 100 time constants of the 10 ms attack, so the envelope has settled on its
    // target and the tolerance only has to absorb rounding.
    const core::StereoFrame out = run(e, {0.1f, -0.05f}, s, 44100);
    EXPECT_NEAR(e.gain(), c.gain, 2e-4f);
    EXPECT_NEAR(e.envelope(), 1.0f - c.gain, 2e-4f);
    EXPECT_FLOAT_EQ(e.detector_level(), 0.1f) << "the louder channel detects";
    EXPECT_FLOAT_EQ(out.left, 0.1f * e.gain());
    EXPECT_FLOAT_EQ(out.right, -0.05f * e.gain());
  }
}

TEST(Op6Engine, WithoutPeakReductionNothingIsReducedUpToFullScale) {
  struct Case {
    float peak;
    bool reduced;
  };
  // With no peak reduction the level is just 20 log10(peak). A peak of 1.0 gives 0 dB, which is
  // not above the onset, so the target stays exactly 0. A peak of 1.2 gives 1.58 dB, for which the
  // 3:1 curve settles near a gain of 0.886.
  for (const Case& c : {Case{0.5f, false}, Case{1.0f, false}, Case{1.2f, true}, Case{4.0f, true}}) {
    SCOPED_TRACE(c.peak);
    Op6Engine e(48000.0f);
    run(e, {c.peak, 0.0f}, unity(), 4800);
    if (c.reduced) {
      EXPECT_LT(e.gain(), 0.99f);
    } else {
      EXPECT_EQ(e.gain(), 1.0f);
      EXPECT_EQ(e.envelope(), 0.0f);
    }
  }
}

TEST(Op6Engine, SilenceOnlyLetsTheCellRecover) {
  Op6Engine e(48000.0f);
  Op6Settings s = unity();
  s.peak_reduction = 1.0f;
  run(e, {0.3f, 0.3f}, s, 4800);
  ASSERT_LT(e.gain(), 0.5f);
  float envelope = e.envelope();
  for (int i = 0; i < 48000; ++i) {
    e.process({0.0f, 0.0f}, std::nullopt, s);
    ASSERT_EQ(e.detector_level(), 0.0f);
    // The comparison is strict, so even the slow release has to move the float envelope on every
    // sample. It starts near 0.95 and must be under 0.4 after one second.
    ASSERT_LT(e.envelope(), envelope) << i;
    envelope = e.envelope();
  }
  EXPECT_GT(e.gain(), 0.6f);
}

// Each silent sample multiplies the envelope by e^(-1/R): R is 60 ms while more than half the
// signal is removed, otherwise fs (1.5 + 18.5 memory) with the memory of that sample. A long
// loud passage fills the memory and recovers slowly; a short burst recovers fast.
TEST(Op6Engine, ReleaseDependsOnTheProgram) {
  constexpr float fs = 44100.0f;
  struct Case {
    const char* name;
    int loud_samples;
  };
  std::vector<float> recovered;
  // Three seconds are ten of the memory's 300 ms time constants, so it fills to about 0.97. The
  // burst of 441 samples lasts one attack time constant: the envelope reaches about 0.61, enough
  // to start in the fast release, while the memory holds only about 0.03.
  for (const Case& c : {Case{"long passage", 3 * 44100}, Case{"short burst", 441}}) {
    SCOPED_TRACE(c.name);
    Op6Engine e(fs);
    Op6Settings s = unity();
    s.peak_reduction = 1.0f;
    run(e, {0.5f, 0.5f}, s, c.loud_samples);
    ASSERT_GT(e.envelope(), 0.5f);
    bool saw_fast = false;
    bool saw_slow = false;
    for (int i = 0; i < 2 * 44100; ++i) {
      const float before = e.envelope();
      e.process({0.0f, 0.0f}, std::nullopt, s);
      // The memory is read after process and the envelope before it, because the engine updates
      // the memory first and then picks the release from the old envelope.
      const float memory = std::fmin(std::fmax(e.memory(), 0.0f), 1.0f);
      const float length = before > 0.5f ? 0.06f * fs : fs * (1.5f + 18.5f * memory);
      (before > 0.5f ? saw_fast : saw_slow) = true;
      ASSERT_EQ(e.envelope(), before * std::exp(-1.0f / length)) << i;
    }
    // Both branches must have run, otherwise the exact comparison above would have proved only one
    // of the two release lengths.
    EXPECT_TRUE(saw_fast && saw_slow);
    recovered.push_back(e.gain());
  }
  EXPECT_LT(recovered[0], recovered[1] - 0.05f) << "the long passage holds its reduction longer";
}

TEST(Op6Engine, TheCurveSwitchTakesEffectOnTheNextSample) {
  Op6Engine e(48000.0f);
  Op6Settings s = unity();
  s.peak_reduction = 1.0f;
  run(e, {0.1f, 0.1f}, s, 48000);
  const float before = e.envelope();
  s.limit_mode = true;
  e.process({0.1f, 0.1f}, std::nullopt, s);
  // The new target 1 - 10^(-0.9 x 30 / 20), approached with the 10 ms attack.
  const float level = 20.0f * std::log10(0.1f) + 50.0f;
  const float target = 1.0f - std::pow(10.0f, 0.9f * -level / 20.0f);
  const float a = std::exp(-1.0f / (0.01f * 48000.0f));
  // The old envelope is about 0.9 and the new target 0.9553, so the cell attacks: one sample moves
  // it by 0.0021 x 0.0553, about 0.0001. The expression keeps the engine's order of operations
  // because the comparison is exact.
  EXPECT_EQ(e.envelope(), before * a + (1.0f - a) * target);
  run(e, {0.1f, 0.1f}, s, 48000);
  EXPECT_NEAR(e.gain(), 0.0447f, 2e-4f);
}

TEST(Op6Engine, Warmth) {
  const float makeup = std::pow(10.0f, 10.0f / 20.0f);
  struct Case {
    float warmth;
    float input;
    float expected;
  };
  // The last case passes the clipper's knee: 0.5 x 3.162 x 5 = 7.906 is 7.056 above 0.85, which
  // gives 0.85 + 7.056 / 8.056 = 1.726, then 1.151 after the division by 1.5.
  const Case cases[] = {
      {0.0f, 0.02f, 0.02f * makeup},
      {0.001f, 0.02f, 0.02f * makeup},               // still clean
      {1.0f, 0.02f, 0.02f * makeup * 5.0f / 1.5f},   // quiet: scaled by 3.33
      {0.5f, 0.02f, 0.02f * makeup * 3.0f / 1.25f},  // quiet: u / (1 + w / 2)
      {1.0f, 0.5f, (0.85f + (0.5f * makeup * 5.0f - 0.85f) / (1.0f + (0.5f * makeup * 5.0f - 0.85f))) / 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "warmth " << c.warmth << " input " << c.input);
    Op6Engine e(48000.0f);
    Op6Settings s;  // default makeup, 10 dB; no reduction below full scale
    s.saturation = c.warmth;
    const core::StereoFrame out = e.process({c.input, -c.input}, std::nullopt, s);
    EXPECT_NEAR(out.left, c.expected, 1e-6f);
    EXPECT_NEAR(out.right, -c.expected, 1e-6f) << "odd";
  }
}

TEST(Op6Engine, SoftClipIsContinuousAndBounded) {
  for (float edge : {0.85f, -0.85f}) {
    EXPECT_EQ(op6_soft_clip(edge), edge);
    EXPECT_NEAR(op6_soft_clip(edge * 1.0001f), edge * 1.0001f, 1e-6f);
  }
  // Above the knee the curve is 0.85 + d / (1 + d) for an excess d. The fraction approaches 1, so
  // the output levels off at 1.85.
  EXPECT_NEAR(op6_soft_clip(1e7f), 1.85f, 1e-6f);
  EXPECT_NEAR(op6_soft_clip(-1e7f), -1.85f, 1e-6f);
  for (float x : {0.9f, 2.0f, 30.0f}) EXPECT_EQ(op6_soft_clip(-x), -op6_soft_clip(x));
}

TEST(Op6Engine, BypassAndDeltaCrossfades) {
  Op6Engine e(44100.0f);
  Op6Settings s;  // 10 dB of makeup: wet and dry differ
  const core::StereoFrame in{0.2f, -0.1f};
  const core::StereoFrame wet = e.process(in, std::nullopt, s);
  EXPECT_FLOAT_EQ(wet.left, 0.2f * std::pow(10.0f, 0.5f));
  s.bypass = true;
  // The fade lasts 221 samples, about 5 ms at 44.1 kHz. Each sample before the last must still
  // differ from the dry input, and the last must equal it exactly, with no residue of the wet
  // signal.
  for (int i = 1; i <= 221; ++i) {
    const core::StereoFrame out = e.process(in, std::nullopt, s);
    if (i < 221) {
      ASSERT_NE(out.left, in.left) << i;
    } else {
      EXPECT_EQ(out.left, in.left);
      EXPECT_EQ(out.right, in.right);
    }
  }
  s.delta = true;  // bypass wins over delta
  // The 300 samples outlast the fade, so the frame returned is the settled one.
  EXPECT_EQ(run(e, in, s, 300).left, in.left);
  s.bypass = false;
  const core::StereoFrame difference = run(e, in, s, 300);
  // Delta plays wet minus dry, here 0.632 - 0.2 = 0.432 on the left.
  EXPECT_FLOAT_EQ(difference.left, wet.left - in.left);
  // After reset the crossfades jump to the switches at once.
  e.reset();
  s.delta = false;
  EXPECT_EQ(e.process(in, std::nullopt, s).left, wet.left);
}

TEST(Op6Engine, WhatIsNotANormalNumberLeavesAsZero) {
  struct Case {
    const char* name;
    float input;
    float makeup;
  };
  const Case cases[] = {
      {"subnormal result", 1e-39f, 0.0f}, {"NaN", kNaN, 10.0f}, {"infinity", kInf, 10.0f}, {"-infinity", -kInf, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Op6Engine e(48000.0f);
    Op6Settings s;
    s.makeup_gain = c.makeup;
    s.peak_reduction = 1.0f;
    const core::StereoFrame out = run(e, {c.input, c.input}, s, 64);
    // Comparing bits demands positive zero; a float comparison would also accept -0.0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.left), 0u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.right), 0u);
    EXPECT_EQ(e.gain(), 1.0f) << "read as silence: no reduction";
    // A finite subnormal input is still reported as the detector level, although the output is
    // flushed; only non-finite input reads as 0.
    EXPECT_EQ(e.detector_level(), std::isfinite(c.input) ? c.input : 0.0f);
  }
  // A non-finite sidechain is silence too.
  Op6Engine e(48000.0f);
  Op6Settings s;
  s.external_detector = true;
  s.peak_reduction = 1.0f;
  // Were the main input of 0.5 detected instead, it would lie 44 dB above the onset and the gain
  // would drop.
  run(e, {0.5f, 0.5f}, s, 480, core::StereoFrame{kInf, kNaN});
  EXPECT_EQ(e.gain(), 1.0f);
}

TEST(Op6Engine, ExternalDetectorHearsOnlyTheSidechain) {
  Op6Settings s = unity();
  s.peak_reduction = 1.0f;
  s.external_detector = true;
  Op6Engine without(48000.0f);
  run(without, {0.9f, 0.9f}, s, 4800);
  EXPECT_EQ(without.gain(), 1.0f) << "no sidechain: silence, never the main input";
  EXPECT_EQ(without.detector_level(), 0.0f);
  Op6Engine with(48000.0f);
  const core::StereoFrame out = run(with, {0.01f, 0.01f}, s, 4800, core::StereoFrame{-0.3f, 0.2f});
  EXPECT_FLOAT_EQ(with.detector_level(), 0.3f);
  // The main signal alone, at 0.01, would settle near 0.46, so a gain below 0.1 can only come from
  // the sidechain. Its louder channel is the negative one, so the detector must take magnitudes.
  EXPECT_LT(with.gain(), 0.1f);
  EXPECT_FLOAT_EQ(out.left, 0.01f * with.gain()) << "the sidechain is never heard";
}

// The law as written out sample by sample, every coefficient and gain computed afresh: the
// engine's kept coefficients, its cached makeup and release and the flush of vanishing state
// must give the same bits.
struct ReferenceCell {
  float fs;
  float envelope = 0.0f;
  float memory = 0.0f;
  float gain = 1.0f;
  core::DelayLine delay;
  explicit ReferenceCell(float rate) : fs(rate), delay(rate, 0) {}

  core::StereoFrame process(core::StereoFrame x, std::optional<core::StereoFrame> side, const Op6Settings& s) {
    core::StereoFrame d = x;
    if (s.external_detector) d = side.value_or(core::StereoFrame{});
    const float level_in = std::fmax(std::fabs(d.left), std::fabs(d.right));
    // The floor of 1e-10 is -200 dB and keeps the logarithm finite in silence.
    const float level = 20.0f * std::log10(std::fmax(level_in, 1e-10f)) + 50.0f * s.peak_reduction;
    // The slope is the share of the excess that is removed: 1 - 1/10 for limiting, two thirds for
    // 3:1. The bits spell two thirds rounded down; 2.0f / 3.0f rounds to the next float up and
    // would break the bit comparison.
    const float k = s.limit_mode ? 0.9f : std::bit_cast<float>(std::uint32_t{0x3f2aaaaa});
    const float g = std::pow(10.0f, k * -level / 20.0f);
    const float t = level > 0.0f ? std::fmin(std::fmax(1.0f - g, 0.0f), 1.0f) : 0.0f;
    const float c = std::exp(-1.0f / (0.3f * fs));
    // The memory follows the target, not the envelope, and must be updated before the release
    // below reads it.
    memory = (1.0f - c) * t + c * memory;
    // An equal target counts as release. In release the target plays no part: the envelope decays
    // towards zero until it falls below the target and the attack takes over again.
    if (t > envelope) {
      const float a = std::exp(-1.0f / (0.01f * fs));
      envelope = envelope * a + (1.0f - a) * t;
    } else {
      const float r = envelope > 0.5f ? 0.06f * fs : fs * (1.5f + 18.5f * std::fmin(std::fmax(memory, 0.0f), 1.0f));
      envelope = envelope * std::exp(-1.0f / r);
    }
    gain = std::fmin(std::fmax(1.0f - envelope, 0.0f), 1.0f);
    // Makeup and cell gain are multiplied together before they meet the sample; another grouping
    // could round differently.
    const float big_g = std::pow(10.0f, s.makeup_gain / 20.0f) * gain;
    const auto wet = [&](float v) {
      if (s.saturation <= 0.001f) return v * big_g;
      return op6_soft_clip(v * big_g * (4.0f * s.saturation + 1.0f)) / (1.0f + 0.5f * s.saturation);
    };
    const core::StereoFrame dry = delay.push(x);
    const core::CrossfadeMix mix = delay.advance_mix(s.bypass, s.delta);
    return {core::delay_output(wet(x.left), dry.left, mix), core::delay_output(wet(x.right), dry.right, mix)};
  }
};

TEST(Op6Engine, MatchesTheLawComputedAfreshEverySample) {
  for (float rate : {22050.0f, 48000.0f, 192000.0f}) {
    SCOPED_TRACE(rate);
    Op6Engine e(rate);
    ReferenceCell ref(rate);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    Op6Settings s;
    for (int i = 0; i < 400000; ++i) {
      const int phase = i / 20000;  // bursts, silence and changing settings
      s.peak_reduction = 0.05f * static_cast<float>(phase % 20);
      // Two phases in three change the makeup on every sample, in steps from 0 to 39.5 dB; the
      // others hold 10 dB. A cached factor is thus tested both when it must be renewed and when it
      // may be kept.
      s.makeup_gain = phase % 3 == 0 ? 10.0f : 0.5f * static_cast<float>(i % 80);
      s.saturation = phase % 4 == 1 ? 0.7f : 0.0f;
      s.limit_mode = phase % 5 == 2;
      s.external_detector = phase % 7 == 3;
      s.bypass = phase % 9 == 4;
      s.delta = phase % 6 == 5;
      // Odd phases play a burst of 300 samples and then 19700 of silence, so the release runs for
      // a long time; even phases are steady noise.
      const float level = phase % 2 == 0 ? 0.8f : (i % 20000 < 300 ? 0.9f : 0.0f);
      const core::StereoFrame in{level * noise(rng), level * noise(rng)};
      // The sidechain is missing on every third sample and present even while the external
      // detector is off, when it must be ignored.
      const std::optional<core::StereoFrame> side =
          i % 3 == 0 ? std::nullopt : std::optional<core::StereoFrame>({noise(rng), 0.5f * noise(rng)});
      const core::StereoFrame a = e.process(in, side, s);
      const core::StereoFrame b = ref.process(in, side, s);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << i;
      // While bypass is on, in phases 4 and 13, the output settles to the dry signal and says
      // nothing about the cell, so the gain is compared as well.
      ASSERT_EQ(e.gain(), ref.gain) << i;
    }
  }
}

}  // namespace
}  // namespace brimholt::op6
