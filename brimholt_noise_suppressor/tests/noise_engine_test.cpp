// The noise suppressor's engine and its hum canceller, sample by sample: the frame length
// at each rate, the one-frame delay and exact dry path, overlap-add unity, noise-floor
// tracking (its start, a step rise), the gain law on noise and on a tone, the Suppress and
// crossfade laws, the neighbourhood widths, and the hum canceller's adaptation rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "brimholt_noise_suppressor/src/dsp/engine/noise_engine.h"

namespace brimholt::noise {
namespace {

using core::StereoFrame;

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kN = 1024;  // at 48 kHz
// One spectral frame runs every 256 samples, a quarter of the frame length, which makes 48000 /
// 256 = 187.5 frames per second. The sub-window and coefficient checks below rest on this figure.
constexpr std::uint32_t kHop = kN / 4;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic white noise, uniform in [-amplitude, amplitude), each channel its own.
class Noise {
 public:
  // Xorshift can never leave a state of zero, so the + 1 keeps seed 0 from producing a silent
  // generator. The multiplier spreads small neighbouring seeds far apart.
  explicit Noise(std::uint32_t seed, float amplitude) : s_(seed * 2654435761u + 1u), amplitude_(amplitude) {}
  // Braces evaluate left to right, so the left sample is always drawn first. Both channels take
  // alternate values from one sequence, which keeps every run repeatable.
  StereoFrame next() { return {one(), one()}; }

 private:
  float one() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // The top 24 bits fit a float exactly. They run from 0 to 16777215, so the quotient minus 1
    // goes from -1 to just under 1 before scaling.
    return amplitude_ * (static_cast<float>(s_ >> 8) / 8388608.0f - 1.0f);
  }
  std::uint32_t s_;
  float amplitude_;
};

// The phase comes from the absolute sample index in double precision, so separate calls join
// without a jump and no error builds up over long runs.
float sine(double hz, std::uint64_t i, float amplitude) {
  return amplitude * static_cast<float>(
                         std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / static_cast<double>(kRate)));
}

SuppressorSettings full() {
  SuppressorSettings s;
  s.suppress = 1.0f;
  return s;
}

// The mean noise floor of the left channel over bins 40..400 (about 1.9 to 19 kHz at 48 kHz).
double mean_floor(const NoiseSuppressorEngine& e) {
  double sum = 0.0;
  // Bin 400 itself is excluded, which leaves the 360 bins that the division below counts.
  for (std::size_t k = 40; k < 400; ++k) sum += static_cast<double>(e.noise_floor(0, k));
  return sum / 360.0;
}

TEST(NoiseEngineTable, FrameLengthPerRate) {
  struct Case {
    float rate;
    std::uint32_t n;
    float engine_rate;
  };
  // The length stays near 21 to 23 ms (1024 / 48000 = 21.3 ms, 512 / 22050 = 23.2 ms) until the
  // smallest length, 256, takes over at low rates. A finite rate is clamped to 1000..384000 Hz, as
  // 10 and 768000 show, while NaN and infinity fall back to 48000.
  const Case cases[] = {{1000.0f, 256, 1000.0f},    {22050.0f, 512, 22050.0f},    {44100.0f, 1024, 44100.0f},
                        {48000.0f, 1024, 48000.0f}, {96000.0f, 2048, 96000.0f},   {384000.0f, 8192, 384000.0f},
                        {10.0f, 256, 1000.0f},      {768000.0f, 8192, 384000.0f}, {kNaN, 1024, 48000.0f},
                        {kInf, 1024, 48000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(frame_length_at(c.rate), c.n);
    const NoiseSuppressorEngine e(c.rate);
    EXPECT_EQ(e.frame_length(), c.n);
    EXPECT_EQ(e.rate(), c.engine_rate);
  }
}

TEST(NoiseEngineTable, NeighbourhoodWidthsAt44k) {
  // Bins are 44100 / 1024 = 43.07 Hz apart. A span of 900 Hz is therefore about 20.9 bins, which
  // matches the 21 expected at the top, while bin 0 gets 4.
  const NoiseSuppressorEngine e(44100.0f);
  EXPECT_EQ(e.neighbourhood_width(0), 4u);
  EXPECT_EQ(e.neighbourhood_width(464), 21u) << "about 20 kHz";
  EXPECT_EQ(e.neighbourhood_width(512), 21u) << "the span stops at 900 Hz";
}

TEST(NoiseEngineOrder, SecondSmallestAndMedianOfEveryOrder) {
  // The array must start sorted: next_permutation returns false only when it wraps round to
  // ascending order, so any other start would visit fewer than all 120 orders.
  std::array<float, 5> v = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  int orders = 0;
  do {
    const OrderPair q = second_and_median(v[0], v[1], v[2], v[3], v[4]);
    EXPECT_EQ(q.second, 2.0f);
    EXPECT_EQ(q.median, 3.0f);
    ++orders;
  } while (std::next_permutation(v.begin(), v.end()));
  EXPECT_EQ(orders, 120);
  // Sorted, these are 1, 1, 7, 7, 7. Equal values each keep their own rank, so the second smallest
  // is 1 again and not the next distinct value.
  const OrderPair ties = second_and_median(7.0f, 1.0f, 7.0f, 1.0f, 7.0f);
  EXPECT_EQ(ties.second, 1.0f);
  EXPECT_EQ(ties.median, 7.0f);
}

TEST(NoiseEngine, FirstFrameIsSilentAfterNewAndReset) {
  NoiseSuppressorEngine e(kRate);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "new" : "reset");
    // The generator is rebuilt in each pass, so the engine gets the same input when new and after
    // reset.
    Noise noise(3, 0.8f);
    for (std::uint32_t i = 0; i < kN; ++i) {
      const StereoFrame y = e.process_sample(noise.next(), full());
      ASSERT_EQ(y.left, 0.0f) << i;
      ASSERT_EQ(y.right, 0.0f) << i;
    }
    bool sound = false;
    // Without this check an engine that stayed silent for good would pass the loop above.
    for (std::uint32_t i = 0; i < 64; ++i) sound |= e.process_sample(noise.next(), full()).left != 0.0f;
    EXPECT_TRUE(sound);
    // The reset at the end of the first pass is what the second pass examines.
    e.reset();
  }
}

TEST(NoiseEngine, SuppressOffIsTheInputDelayedByOneFrameBitForBit) {
  NoiseSuppressorEngine e(kRate);
  Noise noise(5, 0.9f);
  std::vector<StereoFrame> in;
  SuppressorSettings off;  // Suppress 0, bypass and delta off
  for (std::uint32_t i = 0; i < 6 * kN; ++i) {
    in.push_back(noise.next());
    const StereoFrame y = e.process_sample(in.back(), off);
    // The index is guarded because i - kN would wrap below zero in the first frame, where the
    // expected output is silence.
    const StereoFrame want = i >= kN ? in[i - kN] : StereoFrame{};
    ASSERT_EQ(y.left, want.left) << i;
    ASSERT_EQ(y.right, want.right) << i;
    ASSERT_EQ(e.aligned_dry().left, want.left);
    ASSERT_EQ(e.wet(), 0.0f);
    ASSERT_EQ(e.broadband_gain(), 1.0f);
  }
}

TEST(NoiseEngine, BadInputIsReadAsZeroAndHugeInputIsClamped) {
  NoiseSuppressorEngine e(kRate);
  const float bad[] = {kNaN, kInf, -kInf, 3e7f, -3e7f};
  for (float x : bad) e.process_sample({x, x}, full());
  // Five bad samples plus 1019 zeros make exactly 1024, so the next five outputs are the bad
  // samples in their order. Default settings have Suppress at 0, so the exact dry path is read.
  for (std::uint32_t i = 5; i < kN; ++i) e.process_sample({0.0f, 0.0f}, SuppressorSettings{});
  const float want[] = {0.0f, 0.0f, 0.0f, 1e6f, -1e6f};
  for (float w : want) {
    const StereoFrame y = e.process_sample({0.0f, 0.0f}, SuppressorSettings{});
    EXPECT_EQ(y.left, w);
    EXPECT_EQ(y.right, w);
  }
}

TEST(NoiseEngine, UnityMaskResynthesisesTheInputDelayedByOneFrame) {
  // Loud noise never lets the hum canceller adapt, so the residual is the input itself.
  NoiseSuppressorEngine e(kRate);
  // With each bin's gain held at 1, any difference from the input comes from the analysis and
  // overlap-add themselves, not from noise reduction.
  e.hold_unity_mask(true);
  Noise noise(9, 0.5f);
  std::vector<StereoFrame> in;
  double worst = 0.0;
  for (std::uint32_t i = 0; i < 20 * kN; ++i) {
    in.push_back(noise.next());
    const StereoFrame y = e.process_sample(in.back(), full());
    // The comparison starts at i = 2048, so the start-up of the overlap-add is left out. From
    // there the expected sample is in[1024] onward.
    if (i >= 2 * kN) {
      worst = std::max(worst, static_cast<double>(std::fabs(y.left - in[i - kN].left)));
      worst = std::max(worst, static_cast<double>(std::fabs(y.right - in[i - kN].right)));
    }
  }
  EXPECT_LT(worst, 2e-5);
  EXPECT_NEAR(e.energy_gain(), 1.0f, 1e-4f);
}

TEST(NoiseEngine, FirstFullFrameSetsEachFloorToItsLocalFloor) {
  NoiseSuppressorEngine e(kRate);
  Noise noise(11, 0.3f);
  // This feeds 1023 samples. Frames run at 256, 512 and 768, and the single sample fed further
  // down completes the fourth at 1024, the first with a full frame of input.
  for (std::uint32_t i = 0; i + 1 < kN; ++i) e.process_sample(noise.next(), full());
  EXPECT_FALSE(e.tracking(0)) << "three frames ran, none with full rings";
  EXPECT_EQ(e.noise_floor(0, 100), 0.0f);
  e.process_sample(noise.next(), full());
  ASSERT_TRUE(e.tracking(0));
  ASSERT_TRUE(e.tracking(1));
  // Equality is exact because the first floor is taken over from the local floor with no
  // smoothing.
  for (std::size_t c = 0; c < 2; ++c)
    for (std::size_t k = 0; k < e.bins(); ++k) ASSERT_EQ(e.noise_floor(c, k), e.local_floor(c, k)) << c << " " << k;
}

TEST(NoiseEngine, DigitalSilenceNeverStartsTracking) {
  NoiseSuppressorEngine e(kRate);
  for (std::uint32_t i = 0; i < 8 * kN; ++i) e.process_sample({0.0f, 0.0f}, full());
  EXPECT_FALSE(e.tracking(0));
  // Until tracking starts there is no floor to compare with, so the gains must rest at 1 rather
  // than at the reduction floor.
  EXPECT_EQ(e.mask(0, 10), 1.0f);
  EXPECT_EQ(e.energy_gain(), 1.0f);
}

TEST(NoiseEngine, StepRiseIsFollowedFastOnlyOnceBothSubWindowsConfirmIt) {
  NoiseSuppressorEngine e(kRate);
  // 187.5 / 2 = 93.75, rounded to 94 frames, or 24064 samples.
  EXPECT_EQ(e.subwindow_length(), 94u);  // half a second of frames at 187.5 frames per second
  Noise quiet(13, 0.1f);
  // Three seconds span almost six sub-windows, so the floor has settled before it is taken as the
  // reference.
  for (std::uint32_t i = 0; i < 3 * 48000; ++i) e.process_sample(quiet.next(), full());
  const double before = mean_floor(e);
  ASSERT_GT(before, 0.0);
  // Ten times the power from here on.
  Noise loud(17, 0.1f * std::sqrt(10.0f));
  auto run = [&](std::uint32_t samples) {
    for (std::uint32_t i = 0; i < samples; ++i) e.process_sample(loud.next(), full());
  };
  run(12000);  // 0.25 s: at most one sub-window has seen the rise
  EXPECT_LT(mean_floor(e), 1.5 * before) << "the 750 ms rise must wait for both minima";
  // Together with the 12000 samples before, this makes 96000, close to four sub-windows. The floor
  // is a power, so it should settle near ten times the old value, and the limits of 5 and 15
  // bracket that.
  run(84000);  // 2 s: both sub-windows hold the new level
  EXPECT_GT(mean_floor(e), 5.0 * before);
  EXPECT_LT(mean_floor(e), 15.0 * before);
}

TEST(NoiseEngine, SteadyNoiseIsPulledTowardTheFloorWhileAToneSurvives) {
  // White noise alone: the broadband gain heads for the -24 dB floor.
  NoiseSuppressorEngine e(kRate);
  Noise noise(19, 0.2f);
  for (std::uint32_t i = 0; i < 5 * 48000; ++i) e.process_sample(noise.next(), full());
  EXPECT_LT(e.broadband_gain(), 0.2f);  // below -14 dB
  // The -24 dB floor is a gain of about 0.063, so 0.05 (-26 dB) leaves a little room below it.
  EXPECT_GE(e.broadband_gain(), 0.05f);

  // A strong steady tone in the same noise passes at its level.
  NoiseSuppressorEngine t(kRate);
  Noise same(19, 0.2f);
  constexpr double kHz = 1031.25;  // on a bin: 22 x 48000 / 1024
  double in_phase = 0.0, quadrature = 0.0;
  // Only the last half second is measured, after the floor has had 4.5 seconds to settle.
  const std::uint32_t total = 5 * 48000, from = total - 24000;
  for (std::uint32_t i = 0; i < total; ++i) {
    StereoFrame x = same.next();
    x.left += sine(kHz, i, 0.5f);
    const StereoFrame y = t.process_sample(x, full());
    if (i >= from) {  // the output is delayed by one frame
      const double phase = 2.0 * std::numbers::pi * kHz * static_cast<double>(i - kN) / static_cast<double>(kRate);
      // Correlating with both sine and cosine finds the tone whatever its phase, while the noise
      // largely averages out.
      in_phase += static_cast<double>(y.left) * std::sin(phase);
      quadrature += static_cast<double>(y.left) * std::cos(phase);
    }
  }
  // A sine of amplitude 0.5 times its own reference averages 0.25, so the sum is about 6000 over
  // 24000 samples, and 2 x 6000 / 24000 gives back 0.5.
  const double amplitude = 2.0 * std::hypot(in_phase, quadrature) / (total - from);
  EXPECT_NEAR(amplitude, 0.5, 0.025);
}

TEST(NoiseEngine, WetWeightFollowsSuppress) {
  struct Case {
    float suppress;
    float wet;
  };
  // The weight is not proportional to Suppress: 0.5 already gives 0.75. Values outside 0..1 are
  // clamped, and NaN counts as 0. It applies from the very first sample.
  const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.75f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {kNaN, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suppress);
    NoiseSuppressorEngine e(kRate);
    SuppressorSettings s;
    s.suppress = c.suppress;
    e.process_sample({0.1f, 0.1f}, s);
    EXPECT_EQ(e.wet(), c.wet);
  }
}

TEST(NoiseEngine, NotFiniteSuppressIsTheDrySignal) {
  NoiseSuppressorEngine e(kRate);
  Noise noise(23, 0.5f);
  std::vector<StereoFrame> in;
  SuppressorSettings s = full();
  for (std::uint32_t i = 0; i < 4 * kN; ++i) {
    in.push_back(noise.next());
    // The setting turns NaN at sample 2048, and that same sample must already equal the dry
    // signal, with no fade.
    s.suppress = i >= 2 * kN ? kNaN : 1.0f;
    const StereoFrame y = e.process_sample(in.back(), s);
    if (i >= 2 * kN) {
      ASSERT_EQ(y.left, in[i - kN].left) << i;
    }
  }
}

TEST(NoiseEngine, DeltaAtFullSuppressIsProcessedMinusAlignedDry) {
  NoiseSuppressorEngine normal(kRate), delta(kRate);
  Noise noise(29, 0.4f);
  SuppressorSettings d = full();
  d.delta = true;
  int nonzero = 0;
  for (std::uint32_t i = 0; i < 20 * kN; ++i) {
    const StereoFrame x = noise.next();
    const StereoFrame y = normal.process_sample(x, full());
    const StereoFrame z = delta.process_sample(x, d);
    const StereoFrame dry = normal.aligned_dry();
    // The expected value passes through the same clean-up as the engine's output, since a tiny
    // difference could be subnormal and would otherwise not match bit for bit.
    ASSERT_EQ(z.left, core::zero_if_not_normal(y.left - dry.left)) << i;
    ASSERT_EQ(z.right, core::zero_if_not_normal(y.right - dry.right)) << i;
    nonzero += z.left != 0.0f;
  }
  // Two silent outputs would satisfy every comparison above, so some of the 20480 samples must be
  // audible in the delta.
  EXPECT_GT(nonzero, 1000);
}

TEST(NoiseEngine, BypassReachesTheAlignedDryInFiveMilliseconds) {
  NoiseSuppressorEngine e(kRate);
  Noise noise(31, 0.4f);
  for (std::uint32_t i = 0; i < 20 * kN; ++i) e.process_sample(noise.next(), full());
  SuppressorSettings bypass = full();
  bypass.bypass = true;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const StereoFrame y = e.process_sample(noise.next(), bypass);
    const StereoFrame dry = e.aligned_dry();
    if (i == 0) {
      EXPECT_NE(y.left, dry.left) << "the fade starts at the processed signal";
    }
    // round(0.005 x 48000) = 240 steps of 1/240; rounding leaves the last step to the 241st.
    if (i >= 240) {
      ASSERT_EQ(y.left, dry.left) << i;
    }
    // Index 238 is the 239th step, so the fade stands near 239/240 and must not have arrived yet.
    if (i == 238) {
      EXPECT_LT(e.crossfade().bypass, 1.0f);
    }
  }
  // After reset the first sample takes the switch state at once.
  e.reset();
  e.process_sample({0.0f, 0.0f}, bypass);
  EXPECT_EQ(e.crossfade().bypass, 1.0f);
  SuppressorSettings off = full();
  e.process_sample({0.0f, 0.0f}, off);
  // Once a sample has set the state, a change of the switch fades again: the first step down from
  // 1 is 1/240.
  EXPECT_FLOAT_EQ(e.crossfade().bypass, 1.0f - 1.0f / 240.0f);
}

TEST(NoiseEngine, ResetKeepsTheMaskTimes) {
  NoiseSuppressorEngine e(kRate);
  const float attack = e.attack_coefficient();
  SuppressorSettings s = full();
  s.attack_ms = 0.1f;
  s.release_ms = kNaN;  // falls back to 180 ms
  // One hop is enough for a frame to run, by which point the new times must be in the
  // coefficients.
  for (std::uint32_t i = 0; i < kHop; ++i) e.process_sample({0.1f, 0.1f}, s);
  const float fast = e.attack_coefficient();
  EXPECT_LT(fast, attack);
  // The exponent is -1 / (0.0001 x 187.5), about -53. It magnifies the small gap between 0.1f and
  // 0.1 beyond the tolerance of EXPECT_FLOAT_EQ, so the expected value must start from the float.
  EXPECT_FLOAT_EQ(fast, static_cast<float>(std::exp(-1.0 / (static_cast<double>(0.1f) * 0.001 * 187.5))));
  EXPECT_FLOAT_EQ(e.release_coefficient(), static_cast<float>(std::exp(-1.0 / (0.18 * 187.5))));
  e.reset();
  EXPECT_EQ(e.attack_coefficient(), fast);
}

// ---- the hum canceller, inside the engine

// Runs `samples` of a sine (plus whatever `extra` adds) on the left channel; the right is silent.
struct HumRun {
  NoiseSuppressorEngine engine{kRate};
  // Counts samples since the sine began and keeps its phase continuous between runs. A test that
  // feeds the engine directly must advance it, and one that resets the engine sets it back to 0.
  std::uint64_t t = 0;
  float last_out = 0.0f;
  void run(std::uint64_t samples, double hz, float amplitude) {
    for (std::uint64_t i = 0; i < samples; ++i, ++t)
      last_out = engine.process_sample({sine(hz, t, amplitude), 0.0f}, full()).left;
  }
  float amplitude_of(std::size_t k) const {
    // The two weights depend on the phase of the hum; their combined length does not.
    return std::hypot(engine.hum().in_phase(0, k), engine.hum().quadrature(0, k));
  }
  float largest_weight() const {
    float m = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
      for (std::size_t k = 0; k < HumCanceller::kComponents; ++k)
        m = std::max({m, std::fabs(engine.hum().in_phase(c, k)), std::fabs(engine.hum().quadrature(c, k))});
    return m;
  }
};

TEST(HumCanceller, QuietFiftyHertzIsLearnedAndRemoved) {
  HumRun r;
  // With the mask held at 1, the drop in level measured below is the canceller's work alone.
  r.engine.hold_unity_mask(true);
  r.run(6 * 48000, 50.0, 0.01f);
  EXPECT_NEAR(r.amplitude_of(0), 0.01f, 0.001f);
  EXPECT_LT(r.amplitude_of(1), 0.002f) << "the 60 Hz pair stays small";
  double power = 0.0;
  // 4800 samples are five whole periods of 50 Hz, so the mean power is not skewed by a partial
  // cycle. Single-sample runs are needed because last_out keeps only the latest output.
  for (int i = 0; i < 4800; ++i) {
    r.run(1, 50.0, 0.01f);
    power += static_cast<double>(r.last_out) * static_cast<double>(r.last_out);
  }
  EXPECT_LT(std::sqrt(power / 4800.0), 0.1 * 0.01 / std::sqrt(2.0)) << "the residual is 20 dB under the hum";
}

TEST(HumCanceller, LoudOrLouderThanQuietMainsIsNeverAdaptedTo) {
  struct Case {
    double hz;
    float amplitude;
  };
  // 0.1 passes the sample gate; 0.05 stays under it, but its frames are too loud.
  for (const Case c : {Case{60.0, 0.1f}, Case{50.0, 0.05f}}) {
    SCOPED_TRACE(c.amplitude);
    HumRun r;
    r.run(3 * 48000, c.hz, c.amplitude);
    EXPECT_EQ(r.largest_weight(), 0.0f);
    EXPECT_EQ(r.engine.hum().adaptation(0), 0.0f);
  }
}

TEST(HumCanceller, NothingAdaptsInTheFirstFrame) {
  HumRun r;
  r.run(kN, 50.0, 0.01f);
  EXPECT_EQ(r.largest_weight(), 0.0f);
  // Sample 1024 of the sine is at 24 degrees of its cycle, well away from zero, so one adapted
  // sample is enough to move a weight.
  r.run(1, 50.0, 0.01f);
  EXPECT_GT(r.largest_weight(), 0.0f);
  r.engine.reset();
  r.t = 0;
  r.run(kN, 50.0, 0.01f);
  EXPECT_EQ(r.largest_weight(), 0.0f) << "and again after reset";
}

TEST(HumCanceller, OneLoudSampleStopsAdaptationForTheRestOfItsFrame) {
  HumRun r;
  // 8 x 256 + 10 = 2058 samples. The loud one is then the 11th of its hop, and 244 more reach the
  // 255th, leaving one to complete it.
  r.run(8 * kHop + 10, 50.0, 0.01f);  // ten samples into a frame
  NoiseSuppressorEngine& e = r.engine;
  e.process_sample({0.07f, 0.0f}, full());
  ++r.t;
  EXPECT_EQ(e.hum().adaptation(0), 0.0f);
  EXPECT_GT(e.hum().adaptation(1), 0.0f) << "the other channel adapts on";
  // Taken after the loud sample, so it is the value that must hold for the rest of the hop.
  const float frozen = e.hum().quadrature(0, 0);
  r.run(kHop - 12, 50.0, 0.01f);  // up to the frame's last sample
  EXPECT_EQ(e.hum().quadrature(0, 0), frozen);
  r.run(1, 50.0, 0.01f);  // the next frame sets the factor again
  EXPECT_GT(e.hum().adaptation(0), 0.9f);
  r.run(1, 50.0, 0.01f);
  EXPECT_NE(e.hum().quadrature(0, 0), frozen);
}

TEST(HumCanceller, NoComponentGrowsBeyondItsCap) {
  HumRun r;  // 0.04: quiet enough to adapt (slowly), more than the cap allows
  // Adaptation is slow at this level, so twelve seconds are allowed for the weight to climb to the
  // cap.
  r.run(12 * 48000, 50.0, 0.04f);
  EXPECT_GT(r.engine.hum().adaptation(0), 0.0f);
  for (std::size_t k = 0; k < HumCanceller::kComponents; ++k)
    EXPECT_LE(r.amplitude_of(k), HumCanceller::kAmplitudeCap * 1.000001f) << k;
  EXPECT_NEAR(r.amplitude_of(0), HumCanceller::kAmplitudeCap, 1e-5f) << "pinned at the cap";
}

}  // namespace
}  // namespace brimholt::noise
