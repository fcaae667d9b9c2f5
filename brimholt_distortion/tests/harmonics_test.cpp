// The harmonics view's analysis (period pick, harmonic levels, the analysable range) on
// synthetic captures, and its cache on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "brimholt_distortion/src/ui/harmonics/harmonics_analysis.h"

namespace brimholt::distortion {
namespace {

using Snapshot = echo::WaveformSnapshot;

// A capture window whose input is `in(i)` on the chosen channels and whose output is `out(i)`.
Snapshot window(const std::function<float(std::size_t)>& in, const std::function<float(std::size_t)>& out,
                bool left = true, bool right = true) {
  // Starts zeroed, so a channel that is not chosen stays silent on both its input and its output.
  Snapshot s{};
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The comma puts both assignments under the one if.
    if (left) s[i].input_left = in(i), s[i].output_left = out(i);
    if (right) s[i].input_right = in(i), s[i].output_right = out(i);
  }
  return s;
}

// The lambda copies its parameters and so outlives this call. The phase is worked out from the
// index in double precision, which avoids the drift of a running sum.
std::function<float(std::size_t)> sine(double hz, double rate, double amplitude = 0.5) {
  return [=](std::size_t i) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  };
}

TEST(AnalyseHarmonics, BypassedSineIsItsOwnFundamental) {
  const auto s = sine(200.0, 48000.0);
  const HarmonicsReport r = analyse_harmonics(window(s, s), 48000.0f, 2048);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->f0_hz, 200.0f, 0.05f);
  ASSERT_TRUE(r->levels_db[0]);
  EXPECT_FLOAT_EQ(*r->levels_db[0], 0.0f);
  // levels_db[k] belongs to harmonic k + 1, and the messages print that number. The window holds
  // 2048 / 240, about 8.5 periods, so small residues are allowed but must stay under -60 dB.
  for (std::size_t k = 1; k < kHarmonicCount; ++k) {
    ASSERT_TRUE(r->levels_db[k]) << k + 1;
    EXPECT_LT(*r->levels_db[k], -60.0f) << k + 1;
  }
}

TEST(AnalyseHarmonics, ClippedOutputShowsOddHarmonics) {
  // A hard clip of a 200 Hz sine: odd harmonics strong, even ones absent.
  const auto in = sine(200.0, 48000.0, 1.0);
  const auto out = [&](std::size_t i) { return std::clamp(in(i), -0.5f, 0.5f); };
  const HarmonicsReport r = analyse_harmonics(window(in, out), 48000.0f, 2048);
  ASSERT_TRUE(r);
  // Clipping a sine at half its peak puts the third harmonic about 13 dB and the fifth about 27 dB
  // below the fundamental; both limits leave a few dB of room.
  EXPECT_GT(*r->levels_db[2], -20.0f);  // third
  EXPECT_GT(*r->levels_db[4], -30.0f);  // fifth
  EXPECT_LT(*r->levels_db[1], -50.0f);  // second
}

TEST(AnalyseHarmonics, UnusableInputGivesNone) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  Snapshot noise{};
  // All four fields are drawn independently, so neither input repeats and the two channels are
  // unrelated.
  for (auto& f : noise) f = {uniform(rng), uniform(rng), uniform(rng), uniform(rng)};
  const auto s200 = sine(200.0, 48000.0);
  const auto s20 = sine(20.0, 48000.0);
  const auto s50 = sine(50.0, 48000.0);  // period 960: the scan stops at 959
  const auto zero = [](std::size_t) { return 0.0f; };
  struct Case {
    const char* what;
    Snapshot frames;
    float rate;
    std::size_t valid;
  };
  // Each row spoils one thing. 20 Hz has a period of 2400 samples, longer than the window; 2047 is
  // one frame short of a full one; with a silent output the input still has a clear period, so the
  // refusal has to come from the output side.
  const Case cases[] = {
      {"20 Hz is below the range", window(s20, s20), 48000.0f, 2048},
      {"exactly 50 Hz peaks past the scan", window(s50, s50), 48000.0f, 2048},
      {"silence", window(zero, zero), 48000.0f, 2048},
      {"white noise", noise, 48000.0f, 2048},
      {"an incomplete window", window(s200, s200), 48000.0f, 2047},
      {"a NaN rate", window(s200, s200), std::numeric_limits<float>::quiet_NaN(), 2048},
      {"a rate too low for a lag range", window(s200, s200), 150.0f, 2048},
      {"a silent output", window(s200, zero), 48000.0f, 2048},
  };
  for (const Case& c : cases) EXPECT_FALSE(analyse_harmonics(c.frames, c.rate, c.valid)) << c.what;
}

TEST(AnalyseHarmonics, LowEndJustAboveFiftyHertz) {
  const auto s = sine(50.5, 48000.0);
  const HarmonicsReport r = analyse_harmonics(window(s, s), 48000.0f, 2048);
  ASSERT_TRUE(r);
  // The period is 950.5 samples, just inside the scan. Lags of 950 and 951 give 50.53 and 50.47
  // Hz, so a result one whole lag wide still passes.
  EXPECT_NEAR(r->f0_hz, 50.5f, 0.1f);
}

TEST(AnalyseHarmonics, RightOnlyInputStillGivesAPeriod) {
  const auto s = sine(440.0, 48000.0);
  const HarmonicsReport r = analyse_harmonics(window(s, s, false, true), 48000.0f, 2048);
  ASSERT_TRUE(r);
  // 48000 / 440 is 109.09 samples; a whole lag of 109 reads as 440.37 Hz, within the tolerance.
  EXPECT_NEAR(r->f0_hz, 440.0f, 0.5f);
  EXPECT_FLOAT_EQ(*r->levels_db[0], 0.0f);
}

TEST(AnalyseHarmonics, HarmonicsFromNinetyEightPercentOfNyquistAreAbsent) {
  // 1 kHz at 8 kHz: 0.49 fs = 3920 Hz, so harmonics 1..3 are measured and 4..10 are not.
  const auto s = sine(1000.0, 8000.0);
  const HarmonicsReport r = analyse_harmonics(window(s, s), 8000.0f, 2048);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->f0_hz, 1000.0f, 1.0f);
  for (std::size_t k = 0; k < kHarmonicCount; ++k) EXPECT_EQ(r->levels_db[k].has_value(), k < 3) << k + 1;
}

TEST(AnalyseHarmonics, LowestFundamentalOfTheHoverText) {
  EXPECT_FLOAT_EQ(lowest_analysable_fundamental_hz(48000.0f), 50.0f);
  // At 48 kHz 50 Hz is a period of 960 samples. At 96 kHz it would take 1920, more than half the
  // 2048-frame window, so the limit rises to 96000 / 1024 = 93.75 Hz.
  EXPECT_FLOAT_EQ(lowest_analysable_fundamental_hz(96000.0f), 93.75f);
}

// ---- the cache

HarmonicsClock::time_point g_now{};
// The cache calls this through its `now` pointer. The clock behind it is shared by the tests and
// never put back, so a test should either set it or move it only by differences.
HarmonicsClock::time_point fake_now() { return g_now; }

// Set the capture's rate first, as the sine is computed from it. The phase restarts at 0 on each
// call, so two pushes in a row meet with a jump.
void push_sine(echo::WaveformCapture& capture, std::size_t frames, double hz) {
  const auto s = sine(hz, capture.sample_rate());
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = s(i);
    capture.push({v, v}, {v, v});
  }
}

TEST(HarmonicsCache, AnalysesAtMostEvery120MsWhileTheCaptureIsSteady) {
  echo::WaveformCapture capture;
  capture.set_sample_rate(48000.0f);
  auto scratch = std::make_unique<Snapshot>();
  HarmonicsCache cache;
  cache.now = &fake_now;
  g_now = HarmonicsClock::time_point{} + std::chrono::seconds(10);

  // More than the 2048 frames of a window, so the first analysis has a full one to work on.
  push_sine(capture, 3000, 200.0);
  EXPECT_TRUE(update_harmonics_cache(cache, capture, *scratch));
  ASSERT_TRUE(cache.report);
  g_now += std::chrono::milliseconds(119);
  EXPECT_FALSE(update_harmonics_cache(cache, capture, *scratch)) << "kept";
  g_now += std::chrono::milliseconds(1);
  EXPECT_TRUE(update_harmonics_cache(cache, capture, *scratch)) << "due after 120 ms";
  EXPECT_TRUE(cache.report);
}

TEST(HarmonicsCache, AClearOfTheRingEmptiesItOnTheNextFrame) {
  echo::WaveformCapture capture;
  capture.set_sample_rate(48000.0f);
  auto scratch = std::make_unique<Snapshot>();
  HarmonicsCache cache;
  cache.now = &fake_now;
  push_sine(capture, 2048, 200.0);
  update_harmonics_cache(cache, capture, *scratch);
  ASSERT_TRUE(cache.report);

  // The clock stands still from here until the interval is added below, so the analyses that
  // follow are caused by the clear and the short window, not by time.
  capture.clear();  // sequence + 2, position 0
  push_sine(capture, 10, 200.0);
  EXPECT_TRUE(update_harmonics_cache(cache, capture, *scratch)) << "well inside 120 ms, yet analysed";
  EXPECT_FALSE(cache.report);
  EXPECT_EQ(cache.seen_sequence, capture.sequence());
  // Still fewer than 2048 frames: every frame analyses again (and finds nothing).
  EXPECT_TRUE(update_harmonics_cache(cache, capture, *scratch));
  // The newest 2048 frames now all come from this one push, which keeps the phase break after the
  // first 10 out of the window.
  push_sine(capture, 2048, 200.0);
  EXPECT_FALSE(update_harmonics_cache(cache, capture, *scratch)) << "a full window waits for the interval";
  // Exactly one interval is enough, as in the 120 ms case above: the limit itself counts as due.
  g_now += HarmonicsCache::kInterval;
  EXPECT_TRUE(update_harmonics_cache(cache, capture, *scratch));
  EXPECT_TRUE(cache.report);
}

}  // namespace
}  // namespace brimholt::distortion
