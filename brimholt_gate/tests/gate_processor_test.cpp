// The gate's gain computer: hold lengths, the threshold comparison, the expansion law and its
// bound, the one-pole coefficients and their cache against the uncached formula, the NaN rules
// of the detector and the external detector source.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "brimholt_gate/src/dsp/gate_processor.h"

namespace brimholt::gate {
namespace {

// Each test drives a GateProcessor frame by frame, handing the settings and the sidechain to every
// process() call, then reads the state back through gain(), hold_remaining(), the cached time and
// coefficient, or the lanes. State carries over between calls, so many tests first put the gate in
// a known position, often with settle(), before the frame under test. Simple laws are checked
// against tables of worked numbers. For long random input, UncachedGate runs beside the processor
// and the two gains are compared as bit patterns, so the order of float operations matters as well
// as the formula.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const GateSidechain kNoSidechain{};

// amplitude(-20) is 0.1 and db(0.1) is -20 again; db(0) is minus infinity, so it suits only gains
// above zero.
float amplitude(float dbfs) { return std::pow(10.0f, dbfs / 20.0f); }
float db(float gain) { return 20.0f * std::log10(gain); }

// Fast settings: a closed gate settles within a few hundred samples.
GateSettings quick(float hold_ms = 0.0f) {
  // Ratio, range and detector source keep the GateSettings defaults, so tests that expect -60 dB
  // from a closed gate depend on the default range.
  GateSettings s;
  s.threshold_db = -20.0f;
  s.attack_ms = 0.1f;
  s.release_ms = 1.0f;
  s.hold_ms = hold_ms;
  return s;
}

// Feeds the same frame n times and returns the gain after the last one.
float settle(GateProcessor& p, float left, float right, const GateSettings& s, int n = 20000,
             const GateSidechain& sc = kNoSidechain) {
  // The count has to outlast any hold and then the release. At 48 kHz a 1 ms release has a time
  // constant of 48 samples, so 20000 frames span over 400 of them. The processor is left as it
  // ended, so a test can carry on from the settled gain.
  for (int i = 0; i < n; ++i) p.process(left, right, sc, s);
  return p.gain();
}

// The expected count is hold_ms * rate / 1000 rounded to nearest: 0.01 ms at 44.1 kHz is 0.441 and
// gives 0, while 0.02 ms is 0.882 and gives 1.
struct HoldCase {
  float rate;
  float hold_ms;
  std::uint64_t samples;
};

TEST(GateProcessor, HoldKeepsTheGateOpenForExactlyItsLengthInSamples) {
  const HoldCase cases[] = {
      {48000.0f, 40.0f, 1920}, {44100.0f, 40.0f, 1764}, {44100.0f, 0.01f, 0},
      {44100.0f, 0.02f, 1},    {48000.0f, 0.0f, 0},     {96000.0f, 500.0f, 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.hold_ms << " ms");
    GateProcessor p(c.rate);
    const GateSettings s = quick(c.hold_ms);
    // One full-scale frame arms the hold; every later frame is silent, so the counter can only run
    // down.
    p.process(1.0f, 1.0f, kNoSidechain, s);
    EXPECT_EQ(p.hold_remaining(), c.samples);
    // The open gate keeps exactly unity through the hold and starts closing right after it.
    for (std::uint64_t i = 0; i < c.samples; ++i) {
      p.process(0.0f, 0.0f, kNoSidechain, s);
      ASSERT_EQ(p.gain(), 1.0f) << "held sample " << i;
    }
    // With the counter at zero, silence falls through to the expansion law, and the first release
    // step already takes the gain below 1.
    p.process(0.0f, 0.0f, kNoSidechain, s);
    EXPECT_LT(p.gain(), 1.0f) << "the first sample after the hold closes";
  }
}

TEST(GateProcessor, HoldTimesConvertWithSaturation) {
  const GateProcessor p(48000.0f);
  EXPECT_EQ(p.hold_samples(kNaN), 0u);
  EXPECT_EQ(p.hold_samples(-3.0f), 0u);
  EXPECT_EQ(p.hold_samples(0.0104f), 0u);  // 0.4992 rounds down
  EXPECT_EQ(p.hold_samples(0.0105f), 1u);  // 0.504 rounds up
  // Converting a float that does not fit the integer type is undefined in C++, so huge times must
  // be clamped before the cast: 1e30 ms at 48 kHz is 4.8e31 samples, far above the 64-bit maximum
  // of about 1.8e19.
  EXPECT_EQ(p.hold_samples(std::numeric_limits<float>::infinity()), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(p.hold_samples(1e30f), std::numeric_limits<std::uint64_t>::max());
}

TEST(GateProcessor, ALevelEqualToTheThresholdOpensAndReArmsTheHold) {
  GateProcessor p(48000.0f);
  GateSettings s = quick(10.0f);  // 480 samples
  s.threshold_db = 0.0f;
  settle(p, 0.0f, 0.0f, s);
  const float closed = p.gain();
  ASSERT_LT(closed, 0.01f);
  p.process(1.0f, -1.0f, kNoSidechain, s);  // 20 log10(1) is exactly 0 dB
  EXPECT_EQ(p.hold_remaining(), 480u);
  // One attack step towards 1 shrinks the remaining distance by the coefficient: from about 0.001,
  // with 0.81194 for 0.1 ms at 48 kHz, the gain becomes about 0.189.
  EXPECT_NEAR(p.gain(), 1.0f - (1.0f - closed) * GateProcessor::coefficient(0.1f, 48000.0f), 1e-6f)
      << "opening with the attack time";
  for (int i = 0; i < 100; ++i) p.process(0.0f, 0.0f, kNoSidechain, s);
  EXPECT_EQ(p.hold_remaining(), 380u);
  // A negative peak in one channel alone is enough, because detection takes the larger magnitude
  // of the two channels.
  p.process(-1.0f, 0.0f, kNoSidechain, s);
  EXPECT_EQ(p.hold_remaining(), 480u) << "re-armed at full length";
  // Just under the threshold counts down instead.
  p.process(std::nextafter(1.0f, 0.0f), 0.0f, kNoSidechain, s);
  EXPECT_EQ(p.hold_remaining(), 479u);
}

// Any comparison with NaN is false, so even a full-scale frame does not count as reaching the
// threshold; had it done so, the hold would read 480.
TEST(GateProcessor, ANaNThresholdNeverOpens) {
  GateProcessor p(48000.0f);
  GateSettings s = quick(10.0f);
  s.threshold_db = kNaN;
  p.process(1.0f, 1.0f, kNoSidechain, s);
  EXPECT_EQ(p.hold_remaining(), 0u);
}

// The settled gain is (level - threshold) * (ratio - 1) dB, limited to -range below and 0 above.
// For -41 dBFS against -40 at ratio 4 that is -1 * 3 = -3 dB.
struct LawCase {
  float threshold_db, ratio, range_db, level_dbfs;
  float target_db;  // where the gain settles
};

TEST(GateProcessor, ExpansionBelowTheThresholdIsBoundedByTheRange) {
  const LawCase cases[] = {
      {-40.0f, 4.0f, 60.0f, -50.0f, -30.0f},     // the defaults, 10 dB under
      {-40.0f, 4.0f, 60.0f, -60.0f, -60.0f},     // reaches the range
      {-40.0f, 4.0f, 60.0f, -90.0f, -60.0f},     // and stays there
      {-40.0f, 4.0f, 60.0f, -41.0f, -3.0f},      // 3 dB per dB under
      {-20.0f, 20.0f, 100.0f, -30.0f, -100.0f},  // -190 dB bounded at -100
      {-40.0f, 1.0f, 60.0f, -70.0f, 0.0f},       // ratio 1 never attenuates
      {-40.0f, 4.0f, 0.0f, -70.0f, 0.0f},        // neither does range 0
      {-40.0f, 4.0f, 60.0f, -10.0f, 0.0f},       // above the threshold: unity, never more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold_db << " ratio " << c.ratio << " range "
                                      << c.range_db << " level " << c.level_dbfs);
    GateProcessor p(48000.0f);
    GateSettings s = quick();
    s.threshold_db = c.threshold_db;
    s.ratio = c.ratio;
    s.range_db = c.range_db;
    const float x = amplitude(c.level_dbfs);
    // The channels have opposite signs, so a detector that summed them would see silence; the peak
    // of magnitudes still sees x.
    EXPECT_NEAR(db(settle(p, x, -x, s)), c.target_db, 2e-3f);
    // Unity is exact here, not approximate: the gain starts at 1 and the target is 1, so each step
    // computes (1 - 1) * c + 1.
    if (c.target_db == 0.0f) {
      EXPECT_EQ(p.gain(), 1.0f);
    }
  }
}

TEST(GateProcessor, RatioOneOrRangeZeroPassesNoiseBitForBit) {
  for (const auto& [ratio, range] : {std::pair{1.0f, 60.0f}, std::pair{4.0f, 0.0f}, std::pair{1.0f, 0.0f}}) {
    GateProcessor p(48000.0f);
    GateSettings s = quick();
    // The noise peaks at 0.1, or -20 dBFS, so with the threshold at 0 dB every sample goes through
    // the expansion law instead of simply opening the gate.
    s.threshold_db = 0.0f;
    s.ratio = ratio;
    s.range_db = range;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.1f, 0.1f);
    for (int i = 0; i < 5000; ++i) {
      const float l = u(rng), r = u(rng);
      const GateOutput y = p.process(l, r, kNoSidechain, s);
      // Comparing bits also tells -0.0 from 0.0, which a float comparison would accept as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left), std::bit_cast<std::uint32_t>(l)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y.right), std::bit_cast<std::uint32_t>(r)) << i;
    }
  }
}

// The expected value is exp(-1 / (time in samples)). Times under 0.1 ms, and NaN, count as 0.1 ms:
// 4.8 samples at 48 kHz, so exp(-1 / 4.8) = 0.81194.
struct CoefficientCase {
  float rate, time_ms, expected;
};

TEST(GateProcessor, OnePoleCoefficients) {
  const CoefficientCase cases[] = {
      {48000.0f, 1.0f, 0.97938f},  {48000.0f, 100.0f, 0.99979f},     {48000.0f, kNaN, 0.81194f},
      {48000.0f, 0.0f, 0.81194f},  {48000.0f, -5.0f, 0.81194f},      {48000.0f, 0.1f, 0.81194f},
      {44100.0f, 1.0f, 0.977579f}, {192000.0f, 2000.0f, 0.9999974f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.time_ms << " ms");
    // The tolerance covers table values rounded to five decimals, which can be off by up to 5e-6.
    EXPECT_NEAR(GateProcessor::coefficient(c.time_ms, c.rate), c.expected, 6e-6f);
  }
  // The processor caches the time it used: release when closing, attack when opening.
  GateProcessor p(48000.0f);
  GateSettings s = quick();
  // A NaN attack shows that the cache stores the time as it was set, while the coefficient is the
  // one for the 0.1 ms minimum.
  s.attack_ms = kNaN;
  s.release_ms = 100.0f;
  p.process(0.0f, 0.0f, kNoSidechain, s);
  EXPECT_EQ(p.cached_time_ms(), 100.0f);
  EXPECT_NEAR(p.cached_coefficient(), 0.99979f, 6e-6f);
  p.process(1.0f, 1.0f, kNoSidechain, s);
  EXPECT_TRUE(std::isnan(p.cached_time_ms()));
  EXPECT_NEAR(p.cached_coefficient(), 0.81194f, 6e-6f);
}

// The law written out with the coefficient computed on every sample.
struct UncachedGate {
  float rate;
  // The gate starts fully open, so silence on a new gate closes it with the release time.
  float gain = 1.0f;
  std::uint64_t hold = 0;

  float step(float l, float r, const GateSettings& s) {
    float level = std::fabs(l);
    // A NaN on the left is replaced by the right channel. A NaN on the right fails the comparison
    // and leaves the left in place, so level stays NaN only when both are.
    if (std::isnan(level) || std::fabs(r) > level) level = std::fabs(r);
    // The floor of 1e-12 is -240 dB. Without it, silence would give minus infinity, and at ratio 1
    // minus infinity times 0 is NaN, which the law below turns into a full cut.
    const float level_db = 20.0f * std::log10(std::isnan(level) || level < 1e-12f ? 1e-12f : level);
    float target;
    if (level_db >= s.threshold_db) {
      const float n = std::round(s.hold_ms * rate * 0.001f);
      // NaN and negative lengths fail the test and give no hold. The cast needs a value that fits
      // 64 bits; the longest hold passed here is under 20 ms, at most 1920 samples at 96 kHz.
      hold = n > 0.0f ? static_cast<std::uint64_t>(n) : 0;
      target = 1.0f;
    } else if (hold > 0) {
      --hold;
      target = 1.0f;
    } else {
      float y = (level_db - s.threshold_db) * (s.ratio - 1.0f);
      // An undefined result closes the gate to the full range rather than letting NaN into the
      // gain, where it would stay for good.
      if (std::isnan(y) || y < -s.range_db) y = -s.range_db;
      target = std::pow(10.0f, y / 20.0f);
    }
    // The direction of travel picks the time, not the threshold: a level below the threshold still
    // uses the attack when its target lies above the current gain.
    float t = target > gain ? s.attack_ms : s.release_ms;
    if (std::isnan(t) || t < 0.1f) t = 0.1f;
    const float c = std::exp(-1.0f / (t * 0.001f * rate));
    // Keep this exact arrangement. An algebraically equal form could round differently and break
    // the bit comparisons, and this one leaves the gain untouched once it equals the target.
    gain = (gain - target) * c + target;
    return gain;
  }
};

TEST(GateProcessor, CachedCoefficientMatchesTheUncachedFormulaOnALevelHoveringAtTheThreshold) {
  for (const float rate : {44100.0f, 48000.0f, 192000.0f}) {
    SCOPED_TRACE(rate);
    GateProcessor p(rate);
    UncachedGate ref{rate};
    GateSettings s = quick();
    s.threshold_db = -30.0f;
    s.attack_ms = 2.0f;
    s.release_ms = 30.0f;
    std::mt19937 rng(static_cast<std::uint32_t>(rate));
    std::uniform_real_distribution<float> around(-31.0f, -29.0f);
    int switches = 0;
    float last_time = 0.0f;
    for (int i = 0; i < 20000; ++i) {
      // The right channel gets half the left, so the left always sets the level while its sign
      // alternates.
      const float x = amplitude(around(rng)) * (i % 2 ? 1.0f : -1.0f);
      const GateOutput y = p.process(x, 0.5f * x, kNoSidechain, s);
      const float g = ref.step(x, 0.5f * x, s);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(p.gain()), std::bit_cast<std::uint32_t>(g)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y.left), std::bit_cast<std::uint32_t>(x * g)) << i;
      if (p.cached_time_ms() != last_time) ++switches;
      last_time = p.cached_time_ms();
    }
    // Guards the test itself: with few changes between attack and release, a cache that failed to
    // refresh could go unnoticed.
    EXPECT_GT(switches, 1000) << "the level must keep switching between opening and closing";
  }
}

TEST(GateProcessor, MatchesTheLiteralLawForAnyLevelAndSettings) {
  // Settings held for stretches (some gliding sample by sample, as under automation), levels
  // from far below the floor to far above the threshold, some exactly at it: the gain must be
  // the literal law's, bit for bit, on every sample.
  std::mt19937 rng(2026);
  // All draws share one generator, so adding or reordering a call changes every later value.
  auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (const float rate : {22050.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    // Both gates live through all 300 stretches, so each change of settings meets whatever gain
    // and hold the previous stretch left.
    GateProcessor p(rate);
    UncachedGate ref{rate};
    for (int stretch = 0; stretch < 300; ++stretch) {
      GateSettings s;
      // The different divisors mix the edge values in many combinations; stretch 0 has all of them
      // at once, with ratio 1, range 0, no hold and a gliding threshold.
      s.threshold_db = stretch % 7 == 0 ? -80.0f : real(-80.0f, 0.0f);
      s.ratio = stretch % 5 == 0 ? 1.0f : real(1.0f, 20.0f);
      s.range_db = stretch % 11 == 0 ? 0.0f : real(0.0f, 100.0f);
      s.attack_ms = real(0.1f, 100.0f);
      s.hold_ms = stretch % 3 == 0 ? 0.0f : real(0.0f, 20.0f);
      s.release_ms = real(1.0f, 200.0f);
      const bool glide = stretch % 4 == 0;
      for (int i = 0; i < 400; ++i) {
        if (glide) s.threshold_db += 0.01f;
        float level_db = real(-300.0f, 20.0f);
        if (i % 50 == 0) level_db = s.threshold_db;
        float x = std::pow(10.0f, level_db / 20.0f);
        // Exact zero overrides the level chosen above, to exercise the detector floor.
        if (i % 97 == 0) x = 0.0f;
        const float side = i % 2 ? x : -x * real(0.0f, 1.0f);
        p.process(side, x, kNoSidechain, s);
        const float g = ref.step(side, x, s);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(p.gain()), std::bit_cast<std::uint32_t>(g))
            << "stretch " << stretch << " sample " << i << " level " << level_db << " dB";
      }
    }
  }
}

// The twin may carry its value in the other channel, as in the third case, because only the peak
// magnitude reaches the gain.
struct NanCase {
  float left, right;
  float finite_twin_left, finite_twin_right;  // the frame that must detect the same
};

TEST(GateProcessor, ANaNChannelGivesWayToTheOtherAndNaNInBothIsTheFloor) {
  const NanCase cases[] = {
      {kNaN, 0.5f, 0.0f, 0.5f},
      {0.05f, kNaN, 0.05f, 0.0f},
      {kNaN, 0.001f, 0.001f, 0.0f},
      {kNaN, kNaN, 0.0f, 0.0f},  // -240 dB, like silence
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.left << ", " << c.right);
    // A deep range shows the detector level itself: threshold 0, ratio 2, so the gain settles
    // at the level (down to the -240 dB floor).
    GateSettings s = quick();
    s.threshold_db = 0.0f;
    s.ratio = 2.0f;
    s.range_db = 1000.0f;
    GateProcessor with_nan(48000.0f), twin(48000.0f);
    settle(with_nan, c.left, c.right, s);
    settle(twin, c.finite_twin_left, c.finite_twin_right, s);
    // Both gates run the same number of frames under the same settings, so equal detection must
    // give exactly equal gains, not merely close ones.
    EXPECT_EQ(with_nan.gain(), twin.gain());
    EXPECT_TRUE(std::isfinite(with_nan.gain()));
  }
  GateSettings s = quick();
  s.threshold_db = 0.0f;
  s.ratio = 2.0f;
  s.range_db = 1000.0f;
  GateProcessor p(48000.0f);
  // Getting within 0.01 dB of a gain of 1e-12 takes about 35 release time constants, some 1700
  // samples, well inside the default count of settle().
  EXPECT_NEAR(db(settle(p, kNaN, kNaN, s)), -240.0f, 0.01f);
  EXPECT_TRUE(std::isnan(p.lane_values()[GateProcessor::kLaneDetectorPeak]))
      << "the lane shows the level before the floor";
}

TEST(GateProcessor, NaNInBothChannelsClosesOnceTheHoldHasRunOut) {
  GateProcessor p(48000.0f);
  const GateSettings s = quick(10.0f);  // 480 samples
  p.process(0.5f, 0.5f, kNoSidechain, s);
  for (int i = 0; i < 480; ++i) {
    // NaN in both channels neither opens the gate nor re-arms the hold, so it uses up the 480
    // samples just as silence would.
    p.process(kNaN, kNaN, kNoSidechain, s);
    ASSERT_EQ(p.gain(), 1.0f) << i;
  }
  EXPECT_NEAR(db(settle(p, kNaN, kNaN, s)), -60.0f, 1e-3f);
}

// With the threshold at -20 dB, 0.9 is about -0.9 dBFS and opens the gate, while 0 reads as the
// -240 dB floor and drives it to the full -60 dB.
struct ExternalCase {
  bool external, present;
  float main, side;
  float gain_db;
};

TEST(GateProcessor, ExternalDetectionFollowsThePresentSidechainOnly) {
  const ExternalCase cases[] = {
      {true, true, 0.0f, 0.9f, 0.0f},     // silent main, loud sidechain: full gain
      {true, true, 0.9f, 0.0f, -60.0f},   // loud main, silent sidechain: cut by the range
      {true, false, 0.9f, 0.0f, 0.0f},    // no sidechain this sample: the main input detects
      {false, true, 0.0f, 0.9f, -60.0f},  // internal: the sidechain is ignored
      {false, true, 0.9f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "external " << c.external << " present " << c.present << " main " << c.main
                                      << " side " << c.side);
    GateProcessor p(48000.0f);
    GateSettings s = quick();
    s.external = c.external;
    const GateSidechain sc{c.present, c.side, -c.side};
    EXPECT_NEAR(db(settle(p, c.main, -c.main, s, 20000, sc)), c.gain_db, 1e-3f);
    const GateOutput y = p.process(c.main, -c.main, sc, s);
    EXPECT_EQ(y.left, c.main * p.gain()) << "the sidechain is never heard";
    // The sidechain feeds the detector only when it is both selected and present; either one
    // missing falls back to the main input.
    EXPECT_EQ(p.lane_values()[GateProcessor::kLaneDetectorPeak], c.external && c.present ? c.side : c.main);
  }
}

TEST(GateProcessor, LanesHoldInputOutputPeakAndGain) {
  GateProcessor p(48000.0f);
  const GateSettings s = quick();
  // Closing the gate first keeps the gain away from 1, so the input, output and gain lanes hold
  // different values and a mix-up would show.
  settle(p, 0.01f, 0.0f, s);
  const GateOutput y = p.process(-0.02f, 0.03f, kNoSidechain, s);
  const auto& lanes = p.lane_values();
  EXPECT_EQ(lanes[0], -0.02f);
  EXPECT_EQ(lanes[1], y.left);
  EXPECT_EQ(lanes[2], 0.03f);
  EXPECT_EQ(lanes[3], p.gain());
  EXPECT_EQ(lanes[4], 0.0f);
  EXPECT_EQ(lanes[5], 0.0f);
  // This replaces the output lane that process() wrote, so it has to come after the process() call
  // for the same frame.
  p.set_delivered_output(0.25f);
  EXPECT_EQ(p.lane_values()[1], 0.25f);
}

TEST(GateProcessor, ResetKeepsTheRateAndCacheAndInitializeClearsThem) {
  GateProcessor p(44100.0f);
  GateSettings s = quick(50.0f);
  p.process(1.0f, 1.0f, kNoSidechain, s);
  // The 50 ms hold takes 2205 of these frames at 44.1 kHz, leaving 7795 for the release.
  settle(p, 0.0f, 0.0f, s, 10000);
  ASSERT_LT(p.gain(), 1.0f);
  const float coefficient = p.cached_coefficient();
  p.reset();
  EXPECT_EQ(p.gain(), 1.0f);
  EXPECT_EQ(p.hold_remaining(), 0u);
  EXPECT_EQ(p.lane_values(), GateProcessor::LaneValues{});
  EXPECT_EQ(p.sample_rate(), 44100.0f);
  // The last frames were closing, so the cache holds the release time; it remains valid after
  // reset() because the rate has not changed.
  EXPECT_EQ(p.cached_time_ms(), s.release_ms);
  EXPECT_EQ(p.cached_coefficient(), coefficient);
  // The coefficient depends on the rate (1 ms gives 0.97758 at 44.1 kHz but about 0.98964 at 96
  // kHz), so a new rate must drop the cache. NaN marks it empty, as it equals no time.
  p.initialize(96000.0f);
  EXPECT_EQ(p.sample_rate(), 96000.0f);
  EXPECT_TRUE(std::isnan(p.cached_time_ms()));
  EXPECT_EQ(p.cached_coefficient(), 0.0f);
  EXPECT_EQ(p.gain(), 1.0f);
}

}  // namespace
}  // namespace brimholt::gate
