// The duck engine on its own, sample by sample: the sidechain trigger with its re-arm level,
// MIDI restarts, the tempo grid and the free-running phase, the division table's ends, the
// one-shot cycle's end, the amount controls and the detector's fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "brimholt_duck/src/dsp/duck_engine.h"

namespace brimholt::duck {
namespace {

constexpr float kRate = 48000.0f;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

DuckSettings settings(std::int32_t mode) {
  DuckSettings s;
  s.mode = mode;
  return s;
}

// Runs the engine on a constant detector level through the aux input and counts the
// samples on which a cycle started (the phase is then one step past 0).
struct SidechainRun {
  DuckEngine engine{kRate};
  DuckSettings s = settings(kModeSidechain);
  int triggers = 0;

  void run(float level, std::size_t samples) {
    for (std::size_t i = 0; i < samples; ++i) {
      const bool was_running = engine.running();
      const double before = engine.phase();
      // Alternating sign: every sample's magnitude is the level.
      const float x = i % 2 ? -level : level;
      engine.process(0.25f, 0.25f, {true, x, x}, s, 120.0, false, 0.0, false);
      if (engine.running() && (!was_running || engine.phase() < before)) ++triggers;
    }
  }
};

TEST(DuckEngine, PreparesTheDetectorDecayForTheRate) {
  EXPECT_NEAR(DuckEngine(48000.0f).decay(), 0.99979169f, 1e-8f);
  const DuckEngine e(44100.0f);
  EXPECT_FLOAT_EQ(e.decay(), std::exp(-1.0f / 4410.0f));
  EXPECT_EQ(e.tempo(), 120.0);
  EXPECT_TRUE(e.armed());
  EXPECT_FALSE(e.running());
}

TEST(DuckEngine, ASidechainBurstTriggersOnceAndTheNextOnlyBelowTheRearmLevel) {
  // -24 dBFS: u = 0.0631, re-armed below 0.707 u = 0.0446, which the 100 ms decay reaches
  // from 1.0 after 0.1 * ln(1 / 0.0446) = 0.311 s (14928 samples).
  struct Case {
    std::size_t silence;
    int expected;
  };
  for (const Case c : {Case{14900, 1}, Case{14960, 2}}) {
    SCOPED_TRACE(c.silence);
    SidechainRun r;
    r.s.division = 0;    // 2 s cycles: the first still runs when the second burst comes
    r.run(1.0f, 24000);  // a steady 0 dBFS tone for 0.5 s: one trigger only
    EXPECT_EQ(r.triggers, 1);
    r.run(0.0f, c.silence);
    r.run(1.0f, 2400);
    EXPECT_EQ(r.triggers, c.expected);
  }
}

TEST(DuckEngine, ALevelJustUnderTheThresholdNeverTriggers) {
  SidechainRun r;
  r.run(0.063f, 48000);
  EXPECT_EQ(r.triggers, 0);
  EXPECT_FALSE(r.engine.running());
  EXPECT_EQ(r.engine.lane_values()[DuckEngine::kLaneGain], 1.0f) << "idle: unity gain";
  r.run(0.0632f, 100);
  EXPECT_EQ(r.triggers, 1);
}

TEST(DuckEngine, EveryMidiTriggerRestartsTheCurveAndNothingElseDoes) {
  DuckEngine e(kRate);
  const DuckSettings s = settings(kModeMidi);
  const double step = 120.0 / (48000.0 * 60.0);
  auto run = [&](std::size_t samples, bool first_triggers) {
    for (std::size_t i = 0; i < samples; ++i) e.process(0.5f, 0.5f, {}, s, kNaN, false, 0.0, first_triggers && i == 0);
  };
  run(1000, false);
  EXPECT_FALSE(e.running());
  EXPECT_EQ(e.phase(), 0.0);
  run(480, true);  // two triggers 10 ms apart: each starts the cycle from its first node
  EXPECT_NEAR(e.phase(), 480 * step, 1e-12);
  const float gain_before = e.lane_values()[DuckEngine::kLaneGain];
  EXPECT_GT(gain_before, 0.0f);
  e.process(0.5f, 0.5f, {}, s, kNaN, false, 0.0, true);
  EXPECT_EQ(e.lane_values()[DuckEngine::kLaneGain], 0.0f) << "node 1 again";
  EXPECT_EQ(e.phase(), step);
  // A loud main input never triggers in MIDI mode.
  DuckEngine quiet(kRate);
  for (int i = 0; i < 4800; ++i) quiet.process(1.0f, 1.0f, {true, 1.0f, 1.0f}, s, kNaN, false, 0.0, false);
  EXPECT_FALSE(quiet.running());
}

TEST(DuckEngine, TheTempoGridSetsThePhaseFromTheBeatPosition) {
  struct Case {
    std::int32_t division;
    double beats;
    double phase;  // before this sample's advance
  };
  const Case cases[] = {
      {0, 0.0, 0.0},     {0, 1.0, 0.25},    {0, 6.5, 0.625},  {0, -1.0, 0.75},  // pre-roll
      {-1, 6.5, 0.625},  {2, 3.25, 0.25},   {4, 0.3, 0.2},    {5, 1.5, 0.0},
      {7, 0.5, 0.5},     {6, 0.5, 0.5},     {0, -1e-20, 0.0},  // rounds to the next cycle's start
      {3, -0.125, 0.75}, {1, 1e9 + 1, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "division " << c.division << " at beat " << c.beats);
    DuckEngine e(kRate);
    DuckSettings s = settings(kModeTempo);
    s.division = c.division;
    const double step = 120.0 / (48000.0 * beats_per_cycle(c.division) * 60.0);
    e.process(0.5f, 0.5f, {}, s, 120.0, true, c.beats, false);
    EXPECT_TRUE(e.running());
    EXPECT_GE(e.phase(), 0.0);
    EXPECT_LT(e.phase(), 1.0);
    EXPECT_NEAR(e.phase(), std::fmod(c.phase + step, 1.0), 1e-9);
  }
  EXPECT_EQ(beats_per_cycle(-1), 4.0);
  EXPECT_EQ(beats_per_cycle(7), 1.0 / 3.0);
}

TEST(DuckEngine, AStoppedTransportKeepsCyclingAtTheRememberedTempo) {
  DuckEngine e(kRate);
  const DuckSettings s = settings(kModeTempo);  // a quarter: one beat per cycle
  e.process(0.5f, 0.5f, {}, s, 90.0, true, 10.25, false);
  const double step = 90.0 / (48000.0 * 60.0);
  // No host tempo, no position, or tempos that must not count: 90 BPM goes on.
  for (double tempo : {kNaN, 0.0, -120.0, std::numeric_limits<double>::infinity(), kNaN})
    e.process(0.5f, 0.5f, {}, s, tempo, false, 0.0, false);
  EXPECT_EQ(e.tempo(), 90.0);
  EXPECT_NEAR(e.phase(), 0.25 + 6 * step, 1e-12);
  // A whole cycle later it has wrapped round to the same place.
  for (int i = 0; i < 32000; ++i) e.process(0.5f, 0.5f, {}, s, kNaN, false, 0.0, false);
  EXPECT_NEAR(e.phase(), 0.25 + 6 * step, 1e-9);
  EXPECT_TRUE(e.running());
}

TEST(DuckEngine, AOneShotCycleEndsAtUnityWhateverTheLastNode) {
  for (const std::int32_t mode : {kModeSidechain, kModeMidi}) {
    SCOPED_TRACE(mode);
    DuckEngine e(kRate);
    DuckSettings s = settings(mode);
    s.external = false;
    s.nodes = {0.2f, 0.4f, 0.5f, 0.5f, 0.5f};
    // A cycle is 24000 samples at 120 BPM; the last one before its end is near node 5.
    int samples = 0;
    do {
      e.process(0.5f, 0.5f, {}, s, kNaN, false, 0.0, samples == 0);
      ++samples;
    } while (e.running() && samples < 30000);
    EXPECT_NEAR(samples, 24000, 1);
    EXPECT_NEAR(e.lane_values()[DuckEngine::kLaneGain], 0.5f, 1e-4f);
    EXPECT_FALSE(e.running());
    EXPECT_EQ(e.phase(), 1.0);
    const core::StereoFrame out = e.process(0.5f, -0.25f, {}, s, kNaN, false, 0.0, false);
    EXPECT_EQ(out.left, 0.5f);
    EXPECT_EQ(out.right, -0.25f);
  }
}

TEST(DuckEngine, DepthOrMixAtZeroGivesUnityInEveryState) {
  for (const std::int32_t mode : {kModeTempo, kModeSidechain, kModeMidi})
    for (const bool depth_zero : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (depth_zero ? " depth 0" : " mix 0"));
      DuckEngine e(kRate);
      DuckSettings s = settings(mode);
      s.external = false;
      (depth_zero ? s.depth : s.mix) = 0.0f;
      for (int i = 0; i < 30000; ++i) {
        const float x = 0.9f * std::sin(0.01f * static_cast<float>(i));
        const core::StereoFrame out = e.process(x, -x, {}, s, 120.0, false, 0.0, i % 5000 == 0);
        ASSERT_EQ(out.left, x) << i;
        ASSERT_EQ(out.right, -x) << i;
      }
    }
}

TEST(DuckEngine, DepthAndMixScaleTheDipAlike) {
  for (const float amount : {0.5f, 0.25f}) {
    DuckEngine by_depth(kRate), by_mix(kRate);
    DuckSettings d = settings(kModeTempo), m = settings(kModeTempo);
    d.depth = amount;
    m.mix = amount;
    by_depth.process(1.0f, 1.0f, {}, d, 120.0, true, 0.0, false);  // phase 0: the curve's 0
    by_mix.process(1.0f, 1.0f, {}, m, 120.0, true, 0.0, false);
    EXPECT_FLOAT_EQ(by_depth.lane_values()[DuckEngine::kLaneGain], 1.0f - amount);
    EXPECT_EQ(by_mix.lane_values(), by_depth.lane_values());
  }
}

TEST(DuckEngine, ExternalWithoutAuxReadsSilenceAndNeverTriggers) {
  DuckEngine e(kRate);
  const DuckSettings s = settings(kModeSidechain);  // external is the default
  ASSERT_TRUE(s.external);
  for (int i = 0; i < 9600; ++i) e.process(1.0f, 1.0f, {}, s, kNaN, false, 0.0, false);
  EXPECT_FALSE(e.running());
  EXPECT_EQ(e.envelope(), 0.0f);
  const auto& lanes = e.lane_values();
  EXPECT_EQ(lanes[DuckEngine::kLaneInputLeft], 1.0f);
  EXPECT_EQ(lanes[DuckEngine::kLaneDetectorLeft], 0.0f);
  EXPECT_EQ(lanes[DuckEngine::kLaneGain], 1.0f);
  EXPECT_EQ(lanes[4], 0.0f);
  EXPECT_EQ(lanes[5], 0.0f);
}

TEST(DuckEngine, ANanLeftDetectorUsesTheRightAndANanPeakNeverEntersTheEnvelope) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DuckEngine e(kRate);
  DuckSettings s = settings(kModeSidechain);
  s.external = false;
  e.process(nan, 0.5f, {}, s, kNaN, false, 0.0, false);
  EXPECT_EQ(e.envelope(), 0.5f);
  EXPECT_TRUE(e.running()) << "0.5 is above -24 dBFS";
  e.process(nan, nan, {}, s, kNaN, false, 0.0, false);
  EXPECT_EQ(e.envelope(), 0.5f * e.decay());
  s.external = true;
  e.process(0.0f, 0.0f, {true, 0.75f, nan}, s, kNaN, false, 0.0, false);
  EXPECT_EQ(e.envelope(), 0.75f) << "a NaN right channel gives way to the left";
}

TEST(DuckEngine, LeavingTempoModeFinishesTheCycleThenIdles) {
  DuckEngine e(kRate);
  DuckSettings s = settings(kModeTempo);
  e.process(0.5f, 0.5f, {}, s, 120.0, true, 0.5, false);
  s.mode = kModeMidi;
  int samples = 0;
  while (e.running() && samples < 48000) {
    e.process(0.5f, 0.5f, {}, s, 120.0, false, 0.0, false);
    ++samples;
  }
  EXPECT_NEAR(samples, 12000, 1) << "the second half of the cycle";
  for (int i = 0; i < 48000; ++i) e.process(0.5f, 0.5f, {}, s, 120.0, false, 0.0, false);
  EXPECT_FALSE(e.running());
  EXPECT_EQ(e.lane_values()[DuckEngine::kLaneGain], 1.0f);
  // Back to tempo mode: running at once, from where the phase stood.
  s.mode = kModeTempo;
  e.process(0.5f, 0.5f, {}, s, 120.0, false, 0.0, false);
  EXPECT_TRUE(e.running());
}

TEST(DuckEngine, ResetKeepsTheRateButForgetsTheTempoAndTheCycle) {
  DuckEngine e(44100.0f);
  DuckSettings s = settings(kModeSidechain);
  s.external = false;
  for (int i = 0; i < 100; ++i) e.process(1.0f, 1.0f, {}, s, 140.0, false, 0.0, false);
  ASSERT_TRUE(e.running());
  e.reset();
  EXPECT_EQ(e.phase(), 0.0);
  EXPECT_EQ(e.tempo(), 120.0);
  EXPECT_EQ(e.envelope(), 0.0f);
  EXPECT_FALSE(e.running());
  EXPECT_TRUE(e.armed());
  EXPECT_EQ(e.lane_values(), DuckEngine::LaneValues{});
  EXPECT_EQ(e.sample_rate(), 44100.0f);
  EXPECT_FLOAT_EQ(e.decay(), std::exp(-1.0f / 4410.0f));
}

}  // namespace
}  // namespace brimholt::duck
