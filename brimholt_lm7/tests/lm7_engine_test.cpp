// The detailed compressor's static law and its per-sample engine on their own: the law as
// tables (soft and hard knee, expander, continuity at the knee edges), the latency and RMS
// window per rate, the delayed unity path, lookahead, the peak detector, automatic makeup,
// the sidechain blend and EQ, the crossfades, non-finite input and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "brimholt_lm7/src/dsp/clean_comp/static_gain.h"
#include "brimholt_lm7/src/dsp/engine/lm7_engine.h"

namespace brimholt::lm7 {
namespace {

using core::StereoFrame;

// Deterministic noise in [-amplitude, amplitude].
std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed = 1) {
  std::vector<float> v(n);
  std::uint32_t s = seed;
  for (float& x : v) {
    // The multiplication wraps modulo 2^32, which is defined for unsigned integers, so a given
    // seed yields the same samples on each platform. Seed 0 is as usable as the rest because of
    // the added constant.
    s = s * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves a 24-bit integer, which a float holds exactly, and also
    // discards the weakest bits of this kind of generator. The quotient lies in [0, 2), so the
    // sample reaches -amplitude but stays just under +amplitude.
    x = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

// Settings that never reduce a signal below full scale: unity gain, wet only.
Lm7Settings neutral() {
  Lm7Settings s;
  s.threshold = 0.0f;
  // At ratio 1 the slope 1 - 1/R is zero, so the gain is exactly 1 at whatever level the detector
  // reads, and tests can compare samples with equality.
  s.ratio = 1.0f;
  s.knee = 0.0f;
  return s;
}

TEST(StaticGain, Tables) {
  struct Case {
    float level, threshold, ratio, knee;
    bool expand;
    float gain;
  };
  // Worked rows: 3 dB over T at R 4 gives 3 * (1/4 - 1) = -2.25. Inside a knee of width K the
  // overshoot becomes (over + K/2)^2 / (2K), so at T itself 3^2 / 12 * -0.75 = -0.5625. The
  // expander multiplies the shortfall by R - 1 instead: 10 dB under at R 4 gives -30. Both knees
  // meet the straight line at its edge, which is why -17 reads the same with the soft and the hard
  // knee.
  const Case cases[] = {
      // Compressor, T -20, R 4, soft knee 6 dB.
      {-30.0f, -20.0f, 4.0f, 6.0f, false, 0.0f},
      {-20.0f, -20.0f, 4.0f, 6.0f, false, -0.5625f},
      {-17.0f, -20.0f, 4.0f, 6.0f, false, -2.25f},
      {-10.0f, -20.0f, 4.0f, 6.0f, false, -7.5f},
      {0.0f, -20.0f, 4.0f, 6.0f, false, -15.0f},
      // The same with a hard knee.
      {-30.0f, -20.0f, 4.0f, 0.0f, false, 0.0f},
      {-20.0f, -20.0f, 4.0f, 0.0f, false, 0.0f},
      {-17.0f, -20.0f, 4.0f, 0.0f, false, -2.25f},
      {-10.0f, -20.0f, 4.0f, 0.0f, false, -7.5f},
      {0.0f, -20.0f, 4.0f, 0.0f, false, -15.0f},
      // Ratio 1 never reduces.
      {0.0f, -60.0f, 1.0f, 12.0f, false, 0.0f},
      // Expander, T -40, R 2, knee 6 dB.
      {-50.0f, -40.0f, 2.0f, 6.0f, true, -10.0f},
      {-43.0f, -40.0f, 2.0f, 6.0f, true, -3.0f},
      {-40.0f, -40.0f, 2.0f, 6.0f, true, -0.75f},
      {-37.0f, -40.0f, 2.0f, 6.0f, true, 0.0f},
      {-10.0f, -40.0f, 2.0f, 6.0f, true, 0.0f},
      // Hard-knee expander: slope R below the threshold.
      {-60.0f, -40.0f, 2.0f, 0.0f, true, -20.0f},
      {-40.0f, -40.0f, 2.0f, 0.0f, true, 0.0f},
      {-50.0f, -40.0f, 4.0f, 0.0f, true, -30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << " T " << c.threshold << " R " << c.ratio << " K "
                                      << c.knee << (c.expand ? " expand" : ""));
    EXPECT_NEAR(static_gain_db(c.level, c.threshold, c.ratio, c.knee, c.expand), c.gain, 1e-5f);
  }
}

TEST(StaticGain, ContinuousAtEveryKneeEdge) {
  for (const bool expand : {false, true}) {
    for (const float knee : {0.0f, 6.0f, 30.0f}) {
      for (const float ratio : {1.5f, 4.0f, 30.0f}) {
        // With knee 0 both edges fall on the threshold, so the hard corner is probed twice. There
        // the slope changes but the value must not jump.
        for (const float edge : {-20.0f - knee / 2.0f, -20.0f + knee / 2.0f}) {
          SCOPED_TRACE(::testing::Message()
                       << (expand ? "expand" : "compress") << " K " << knee << " R " << ratio << " edge " << edge);
          const float below = static_gain_db(edge - 1e-3f, -20.0f, ratio, knee, expand);
          const float above = static_gain_db(edge + 1e-3f, -20.0f, ratio, knee, expand);
          // Both sides of the edge lie 1e-3 dB from it: the law may move by its steepest slope there.
          const float steepest = expand ? ratio - 1.0f : 1.0f;
          // The two probes are 2e-3 dB apart, so a continuous law can differ by that times its
          // slope, plus 1e-3 for float rounding. The compressor's slope 1 - 1/R stays below 1 for
          // all ratios here; the expander at R 30 gets 2e-3 * 29 + 1e-3 = 0.059.
          EXPECT_NEAR(below, above, 2e-3f * steepest + 1e-3f);
        }
      }
    }
  }
}

TEST(Lm7Engine, LatencyAndRmsWindowFollowTheRate) {
  struct Case {
    float rate;
    std::uint64_t latency;
    std::size_t window;
    float engine_rate;
  };
  // Latency is 10 ms rounded up and the RMS window is 10 ms rounded to nearest, so they can
  // differ: at 11025 Hz, 110.25 samples become 111 and 110. Rates under 1000 Hz and a NaN rate run
  // as 1000 Hz, which keeps both lengths at 10.
  const Case cases[] = {
      {44100.0f, 441, 441, 44100.0f}, {48000.0f, 480, 480, 48000.0f},
      {22050.0f, 221, 221, 22050.0f}, {96000.0f, 960, 960, 96000.0f},
      {11025.0f, 111, 110, 11025.0f}, {1000.0f, 10, 10, 1000.0f},
      {500.0f, 10, 10, 1000.0f},      {std::numeric_limits<float>::quiet_NaN(), 10, 10, 1000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Lm7Engine e(c.rate);
    EXPECT_EQ(e.latency(), c.latency);
    EXPECT_EQ(e.rms_window_length(), c.window);
    EXPECT_EQ(e.sample_rate(), c.engine_rate);
    // The dry path has to reach back exactly as far as the reported latency, or the aligned dry
    // signal would not line up with the wet one.
    EXPECT_EQ(e.dry().max_delay(), c.latency);
  }
}

TEST(Lm7Engine, UnityGainOutputIsTheInputDelayedByTheLatency) {
  Lm7Engine e(44100.0f);
  const Lm7Settings s = neutral();
  const std::vector<float> l = noise(3000, 0.5f, 1);
  // A different seed from the left channel, so swapped or merged channels would fail the
  // comparison.
  const std::vector<float> r = noise(3000, 0.5f, 2);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const StereoFrame out = e.process({l[i], r[i]}, {}, s);
    // The delay line starts out empty, hence 441 zeros before the first input sample appears.
    const float want_l = i >= 441 ? l[i - 441] : 0.0f;
    const float want_r = i >= 441 ? r[i - 441] : 0.0f;
    ASSERT_EQ(out.left, want_l) << i;
    ASSERT_EQ(out.right, want_r) << i;
    ASSERT_EQ(e.aligned_dry().left, want_l) << i;
    ASSERT_EQ(e.gain(), 1.0f) << i;
  }
}

// The first sample at which the gain falls, for a step from silence to full scale at `at`.
std::size_t first_reduction(float lookahead_ms, std::size_t at) {
  Lm7Engine e(44100.0f);
  Lm7Settings s;
  // Peak mode reacts to a single sample. A 10 ms RMS window holding one sample of 0.9 among 441
  // would read about 0.043, or -27 dBFS, and the gain would start to fall some samples late.
  s.detection_mode = 0;
  s.attack = 0.1f;
  s.lookahead = lookahead_ms;
  for (std::size_t i = 0; i < at + 2000; ++i) {
    const float x = i >= at ? 0.9f : 0.0f;
    e.process({x, x}, {}, s);
    if (e.gain() < 1.0f) return i;
  }
  // Zero stands for "no reduction seen". It cannot be mistaken for a pass, because the caller
  // steps at sample 1000 and expects an index of at least that.
  return 0;
}

TEST(Lm7Engine, LookaheadStartsTheReductionBeforeTheTransientReachesTheOutput) {
  struct Case {
    float lookahead_ms;
    std::uint64_t detector_delay;  // latency 441 less the lookahead in samples
  };
  // 3 ms is 132.3 samples, taken as 132, and 441 - 132 = 309. Lookahead is held to 0..10 ms, so 25
  // ms behaves like 10 and -4 like 0; the detector delay therefore stays within 0..441.
  const Case cases[] = {{0.0f, 441}, {3.0f, 309}, {10.0f, 0}, {25.0f, 0}, {-4.0f, 441}};
  constexpr std::size_t kAt = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookahead_ms);
    Lm7Engine e(44100.0f);
    Lm7Settings s;
    s.lookahead = c.lookahead_ms;
    // Settings reach the engine through process(), so one silent sample is run before the detector
    // delay is read.
    e.process({0.0f, 0.0f}, {}, s);
    EXPECT_EQ(e.detector_delay(), c.detector_delay);
    // The transient leaves at kAt + 441; the gain falls Z = 441 - D samples earlier.
    EXPECT_EQ(first_reduction(c.lookahead_ms, kAt), kAt + c.detector_delay);
  }
}

TEST(Lm7Engine, PeakImpulseReadsFullScaleForExactlyOneSampleAtTheDetectorDelay) {
  for (const float lookahead : {0.0f, 3.0f}) {
    SCOPED_TRACE(lookahead);
    Lm7Engine e(44100.0f);
    Lm7Settings s;
    s.detection_mode = 0;
    s.lookahead = lookahead;
    std::vector<std::size_t> full;
    for (std::size_t i = 0; i < 1000; ++i) {
      // The impulse is on the left channel alone, yet the level must read 1: the linked peak
      // detector takes the larger channel, where an average would give 0.5.
      e.process({i == 0 ? 1.0f : 0.0f, 0.0f}, {}, s);
      if (e.detector_level() == 1.0f)
        full.push_back(i);
      else
        ASSERT_EQ(e.detector_level(), 0.0f) << i;
    }
    // One entry means the peak reading has no hold or decay of its own; smoothing belongs to the
    // gain. With 3 ms of lookahead the single index is 309.
    EXPECT_EQ(full, std::vector<std::size_t>{e.detector_delay()});
  }
}

TEST(Lm7Engine, RmsReadsTheTenMillisecondMeanSquare) {
  Lm7Engine e(48000.0f);
  Lm7Settings s;  // RMS is the default mode
  // Full lookahead makes the detector delay zero, so the window's contents can be counted directly
  // in process() calls: 480 calls fill it at 48 kHz.
  s.lookahead = 10.0f;
  // Opposite signs show that each channel is squared before the two are combined. A mono sum would
  // cancel to silence.
  for (int i = 0; i < 480; ++i) e.process({0.5f, -0.5f}, {}, s);
  EXPECT_NEAR(e.detector_level(), 0.5f, 1e-6f);
  for (int i = 0; i < 240; ++i) e.process({0.0f, 0.0f}, {}, s);
  EXPECT_NEAR(e.detector_level(), 0.5f * std::sqrt(0.5f), 1e-6f) << "half the window silent";
  for (int i = 0; i < 240; ++i) e.process({0.0f, 0.0f}, {}, s);
  // Exact zero is required: once the last loud sample has left the window, no rounding residue may
  // remain in the reading.
  EXPECT_EQ(e.detector_level(), 0.0f);
}

TEST(Lm7Engine, ExpandReducesQuietSignalsAndLeavesLoudOnes) {
  struct Case {
    float amplitude;
    bool reduced;
  };
  for (const Case& c : {Case{0.001f, true}, Case{0.5f, false}}) {
    SCOPED_TRACE(c.amplitude);
    Lm7Engine e(48000.0f);
    Lm7Settings s;
    s.detection_mode = 2;
    s.threshold = -40.0f;
    s.ratio = 2.0f;
    // A second: the window fills from silence, which the expander first hears as quiet.
    for (int i = 0; i < 48000; ++i) e.process({c.amplitude, c.amplitude}, {}, s);
    if (c.reduced) {
      EXPECT_NEAR(20.0f * std::log10(e.gain()), -20.0f, 0.1f) << "-60 dBFS is 20 dB under T";
    } else {
      // The release recurrence settles a few float steps short of 1 (under 0.001 dB).
      EXPECT_NEAR(e.gain(), 1.0f, 1e-4f);
    }
  }
}

TEST(Lm7Engine, AutomaticMakeupIsSixtyPercentOfTheFullScaleReduction) {
  Lm7Engine e(44100.0f);
  Lm7Settings s;
  s.threshold = -20.0f;
  s.ratio = 4.0f;
  s.makeup_auto = true;
  const float in = 0.001f;  // -60 dBFS: no reduction
  StereoFrame out{};
  // 1000 samples outlast the 441 of latency, so the last output is a real input sample and not the
  // empty delay line.
  for (int i = 0; i < 1000; ++i) out = e.process({in, in}, {}, s);
  // The gain reads 1 although the output is raised: gain() reports the reduction alone, without
  // either makeup.
  ASSERT_EQ(e.gain(), 1.0f);
  // The law takes 20 * (1 - 1/4) = 15 dB off a full-scale signal; 60 percent of that is 9 dB, a
  // factor of 2.818383.
  EXPECT_NEAR(out.left / in, 2.818383f, 1e-4f);
  // The manual makeup multiplies on top.
  s.makeup = 6.0f;
  // A single sample is enough, since a new makeup value takes effect at once without a ramp.
  out = e.process({in, in}, {}, s);
  EXPECT_NEAR(out.left / in, 2.818383f * 1.995262f, 1e-3f);
}

TEST(Lm7Engine, SidechainBlendFeedsTheDetector) {
  struct Case {
    const char* name;
    bool active;
    bool present;
    float mix;
    float gain_db;
    float level;  // the peak detector's reading of main 0.1 and aux 0.25
  };
  // The sidechain gain applies to the aux before the blend, so half and half is 0.5 * 0.1 + 0.5 *
  // 0.25 = 0.175. When the aux is missing or switched off, the detector falls back to the main
  // input even at mix 1, not to silence.
  const Case cases[] = {
      {"aux alone, +6 dB", true, true, 1.0f, 6.0f, 0.25f * 1.9952623f},
      {"half and half", true, true, 0.5f, 0.0f, 0.175f},
      {"no aux pair: main only", true, false, 1.0f, 6.0f, 0.1f},
      {"sidechain off", false, true, 1.0f, 6.0f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lm7Engine e(44100.0f);
    Lm7Settings s;
    s.detection_mode = 0;
    // With no detector delay, the first sample processed is already the one being read.
    s.lookahead = 10.0f;
    s.sidechain_active = c.active;
    s.sidechain_mix = c.mix;
    s.sidechain_gain = c.gain_db;
    e.process({0.1f, 0.1f}, {c.present, 0.25f, 0.25f}, s);
    EXPECT_NEAR(e.detector_level(), c.level, 1e-6f);
  }
}

TEST(Lm7Engine, SidechainEqDesignsTheChosenShapeAtTheClampedFrequency) {
  struct Case {
    std::int32_t type;
    core::BiquadShape shape;
    float gain_db;
  };
  // An unknown type such as 9 falls back to the high-pass. The 6 dB belongs to the shelves; the
  // other shapes must carry 0.
  const Case cases[] = {{0, core::BiquadShape::LowPass, 0.0f},   {1, core::BiquadShape::HighPass, 0.0f},
                        {2, core::BiquadShape::BandPass, 0.0f},  {3, core::BiquadShape::LowShelf, 6.0f},
                        {4, core::BiquadShape::HighShelf, 6.0f}, {9, core::BiquadShape::HighPass, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Lm7Engine e(1000.0f);
    Lm7Settings s;
    s.sidechain_eq = true;
    s.sidechain_filter_type = c.type;
    s.sidechain_freq = 20000.0f;
    s.sidechain_q = 0.71f;
    e.process({0.1f, 0.1f}, {}, s);
    const core::BiquadCoefficients& f = e.filter_left();
    EXPECT_EQ(f.shape, c.shape);
    EXPECT_EQ(f.gain_db, c.gain_db);
    EXPECT_EQ(f.frequency, 490.0f) << "0.49 of the rate";
    const core::BiquadDesign d = core::biquad_design(c.shape, 490.0f, c.gain_db, 0.71f, 1000.0f);
    EXPECT_EQ(f.b0, d.b0);
    EXPECT_EQ(f.a2, d.a2);
  }
}

TEST(Lm7Engine, LowShelfLiftsTheDetectorBySixDecibelsAtLowFrequencies) {
  Lm7Engine e(48000.0f);
  Lm7Settings s;
  s.detection_mode = 0;
  s.lookahead = 10.0f;
  s.sidechain_eq = true;
  s.sidechain_filter_type = 3;
  s.sidechain_freq = 1000.0f;
  // A low shelf passes DC with its full gain, and one second lets the filter settle. The detector
  // should then read about 0.2 for an input of 0.1.
  for (int i = 0; i < 48000; ++i) e.process({0.1f, 0.1f}, {}, s);  // DC
  EXPECT_NEAR(20.0f * std::log10(e.detector_level() / 0.1f), 6.0f, 0.01f);
}

TEST(Lm7Engine, BypassFadesInOverFiveMillisecondsToTheAlignedDry) {
  Lm7Engine e(44100.0f);
  Lm7Settings s;
  s.threshold = -40.0f;
  s.ratio = 10.0f;
  const std::vector<float> x = noise(2000, 0.5f);
  std::size_t i = 0;
  for (; i < 1000; ++i) e.process({x[i], x[i]}, {}, s);
  s.bypass = true;
  std::size_t dry_from = 0;
  for (std::size_t k = 1; k <= 400; ++k, ++i) {
    const StereoFrame out = e.process({x[i], x[i]}, {}, s);
    const bool dry = out.left == x[i - 441];
    if (dry && dry_from == 0) dry_from = k;
    // Any later sample that differs restarts the search, so a chance match during the fade is not
    // taken for its end. 5 ms is 220.5 samples, rounded up to 221 steps.
    if (!dry) dry_from = 0;
  }
  EXPECT_EQ(dry_from, 221u) << "step 1/221";
  s.delta = true;  // bypass wins
  const StereoFrame out = e.process({x[i], x[i]}, {}, s);
  EXPECT_EQ(out.left, x[i - 441]);
}

TEST(Lm7Engine, DeltaAlonePlaysTheSignedChange) {
  Lm7Engine e(44100.0f);
  Lm7Settings s;
  s.threshold = -30.0f;
  s.ratio = 8.0f;
  s.makeup = 3.0f;
  s.makeup_auto = true;
  s.delta = true;
  // Automatic makeup for these settings: 0.6 * 30 * (1 - 1/8) = 15.75 dB.
  const float a = std::pow(10.0f, -0.6f * -30.0f * (1.0f - 1.0f / 8.0f) / 20.0f);
  const float m = std::pow(10.0f, 3.0f / 20.0f);
  const std::vector<float> x = noise(3000, 0.5f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const StereoFrame out = e.process({x[i], -x[i]}, {}, s);
    const float aligned = e.aligned_dry().left;
    // Delta is wet minus dry, so unity total gain would give silence. During the first 441 samples
    // both sides are zero, and the product is put to the test after that.
    ASSERT_NEAR(out.left, aligned * (e.gain() * a * m - 1.0f), 1e-6f) << i;
    // The right input is the left negated. Because both channels share one gain, the outputs must
    // mirror each other too.
    ASSERT_NEAR(out.right, -out.left, 1e-6f) << i;
  }
}

TEST(Lm7Engine, SamplesThatAreNotNumbersAreReadAsSilence) {
  // An infinity and a NaN on the main input and the sidechain, with the EQ off (the RMS
  // window would otherwise hold them): the run matches one with zeros in their place.
  Lm7Settings s;
  s.sidechain_active = true;
  s.sidechain_mix = 0.5f;
  const std::vector<float> x = noise(4000, 0.5f, 3);
  const std::vector<float> sc = noise(4000, 0.5f, 4);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto run = [&](float bad_main, float bad_aux) {
    Lm7Engine e(48000.0f);
    std::vector<StereoFrame> out;
    for (std::size_t i = 0; i < x.size(); ++i) {
      float m = x[i];
      float a = sc[i];
      if (i == 1000) m = bad_main;
      // Both runs receive this NaN. If it reached an output, the comparison below would fail,
      // because NaN does not equal itself.
      if (i == 1001) m = nan;
      if (i == 1500) a = bad_aux;
      if (i == 1501) a = 1e-41f;  // subnormal
      out.push_back(e.process({m, m}, {true, a, a}, s));
      // A NaN gain fails this check as well, since it compares false. EXPECT is used because
      // ASSERT would need a lambda that returns void.
      EXPECT_GT(e.gain(), 0.0f) << i;
    }
    return out;
  };
  const auto clean = run(0.0f, 0.0f);
  const auto burst = run(inf, -inf);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    ASSERT_EQ(burst[i].left, clean[i].left) << i;
    ASSERT_EQ(burst[i].right, clean[i].right) << i;
  }
}

TEST(Lm7Engine, ChunksRunExactlyAsSingleSamples) {
  struct Case {
    const char* name;
    std::int32_t mode;
    bool eq;
    bool sidechain;
    float lookahead;
    std::size_t side_frames;  // of each 64-sample chunk
    float knee;
    float level;  // input gain: the expander needs quiet input
  };
  const Case cases[] = {
      {"rms", 1, false, false, 0.0f, 0, 6.0f, 1.0f},
      {"peak, lookahead, hard knee", 0, false, false, 3.0f, 0, 0.0f, 1.0f},
      {"expand, eq", 2, true, false, 10.0f, 0, 6.0f, 0.05f},
      {"expand, hard knee, deep below", 2, false, false, 0.0f, 0, 0.0f, 0.001f},
      {"sidechain, eq, part of each chunk", 1, true, true, 5.0f, 40, 12.0f, 1.0f},
  };
  const std::vector<float> l0 = noise(4096, 0.5f, 5);
  const std::vector<float> r0 = noise(4096, 0.3f, 6);
  const std::vector<float> sc = noise(4096, 0.8f, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lm7Settings s;
    s.detection_mode = c.mode;
    s.sidechain_eq = c.eq;
    s.sidechain_filter_type = 2;
    s.sidechain_freq = 900.0f;
    s.sidechain_active = c.sidechain;
    s.sidechain_gain = 6.0f;
    s.sidechain_mix = 0.5f;
    s.lookahead = c.lookahead;
    s.threshold = -30.0f;
    s.makeup_auto = true;
    s.mix = 0.7f;
    s.knee = c.knee;
    // At ratio 30 the hard-knee expander case peaks near -66 dBFS, 36 dB under the threshold, so
    // the law asks for more than 36 * 29 = 1044 dB of reduction. That is beyond what a float gain
    // can hold, and both paths must still agree there.
    s.ratio = 30.0f;
    std::vector<float> l = l0;
    std::vector<float> r = r0;
    for (float& v : l) v *= c.level;
    for (float& v : r) v *= c.level;
    Lm7Engine single(48000.0f);
    Lm7Engine chunked(48000.0f);
    std::vector<float> out_l(l.size());
    std::vector<float> out_r(l.size());
    for (std::size_t start = 0; start < l.size(); start += Lm7Engine::kChunk) {
      // Gain and level are captured in the callback, sample by sample; read after the call, they
      // would show just the chunk's last state.
      std::vector<std::pair<float, float>> seen;  // gain, level per sample
      chunked.process_chunk(&l[start], &r[start], &sc[start], &sc[start], c.side_frames, &out_l[start], &out_r[start],
                            Lm7Engine::kChunk, s,
                            [&](StereoFrame, float level) { seen.emplace_back(chunked.gain(), level); });
      for (std::size_t i = 0; i < Lm7Engine::kChunk; ++i) {
        const std::size_t k = start + i;
        // The aux flag drops at the same frame where the chunk's side input ends, so from frame 40
        // of 64 both engines fall back to the main input.
        const StereoFrame want = single.process({l[k], r[k]}, {i < c.side_frames, sc[k], sc[k]}, s);
        ASSERT_EQ(out_l[k], want.left) << k;
        ASSERT_EQ(out_r[k], want.right) << k;
        ASSERT_EQ(seen[i].first, single.gain()) << k;
        ASSERT_EQ(seen[i].second, single.detector_level()) << k;
      }
    }
  }
}

TEST(Lm7Engine, ResetReturnsToTheFreshState) {
  Lm7Settings s;
  // These settings leave reduction, filter state and a non-zero detector delay behind in the used
  // engine, so the reset has something to clear.
  s.threshold = -30.0f;
  s.sidechain_eq = true;
  s.lookahead = 4.0f;
  const std::vector<float> x = noise(3000, 0.5f);
  auto run = [&](Lm7Engine& e) {
    std::vector<float> out;
    for (float v : x) out.push_back(e.process({v, v}, {}, s).left);
    return out;
  };
  Lm7Engine fresh(44100.0f);
  Lm7Engine used(44100.0f);
  run(used);
  used.reset();
  EXPECT_EQ(used.gain(), 1.0f);
  EXPECT_EQ(used.detector_level(), 0.0f);
  EXPECT_EQ(used.aligned_dry().left, 0.0f);
  // Comparing whole runs catches leftover state that the three getters do not show, such as old
  // samples in a delay line or in the RMS window.
  EXPECT_EQ(run(used), run(fresh));
}

}  // namespace
}  // namespace brimholt::lm7
