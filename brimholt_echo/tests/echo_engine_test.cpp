// The delay engine frame by frame: delay length from each tempo mode, the glide, the
// feedback loop against a reference loop, ping-pong, the crossfades, the tail and the
// sample guards.
#include "brimholt_echo/src/dsp/engine/echo_engine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "brimholt_core/src/biquad/biquad_design.h"

namespace brimholt::echo {
namespace {

// At this rate one millisecond is 48 frames, so the 375 ms default delay is 18000 frames and the
// 20 ms glide is 960.
constexpr float kRate = 48000.0f;

// Full mix leaves out the dry signal, so whatever a test finds in the output came through the
// delay. The other controls keep their defaults.
EchoControls base() {
  EchoControls c;
  c.mix = 1.0f;
  return c;
}

// Runs the engine over a mono-or-stereo input and returns both outputs.
struct Output {
  std::vector<float> left, right;
};
// The length comes from in_left alone, so in_right must have at least as many samples. The engine
// is not reset here: repeats still in its buffers carry over into the next call.
Output run(EchoEngine& e, const std::vector<float>& in_left, const std::vector<float>& in_right,
           const EchoControls& c) {
  Output r;
  for (std::size_t i = 0; i < in_left.size(); ++i) {
    const core::StereoFrame out = e.process_frame({in_left[i], in_right[i]}, c);
    r.left.push_back(out.left);
    r.right.push_back(out.right);
  }
  return r;
}

// Needs n of at least 1, as the first sample is written unconditionally.
std::vector<float> impulse(std::size_t n) {
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  return x;
}

// Sums squares over the half-open range [from, to), cut off at the end of x. Squares of floats do
// not underflow in double, so a result of exactly 0.0 proves that every sample in the range is
// zero.
double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double s = 0.0;
  for (std::size_t i = from; i < to && i < x.size(); ++i) s += static_cast<double>(x[i]) * static_cast<double>(x[i]);
  return s;
}

struct DelayCase {
  const char* name;
  bool sync;
  bool manual_mode;
  std::uint8_t division;
  float host_tempo;  // 0: none
  float manual_bpm;
  float time_ms;
  float expected_ms;
};

class DelayLength : public ::testing::TestWithParam<DelayCase> {};

// A fresh engine must jump to its target on the first frame instead of gliding there. The frame
// has to run before tempo_bpm() is read, because that is when the host tempo in the controls gets
// taken up.
TEST_P(DelayLength, FirstFrameTakesTheTarget) {
  const DelayCase& k = GetParam();
  EchoEngine e(kRate);
  EchoControls c = base();
  c.sync = k.sync;
  c.manual_bpm_mode = k.manual_mode;
  c.division = k.division;
  // A tempo of 0.5 is still flagged valid here, so the case below one BPM tests the engine's own
  // refusal and not the flag.
  c.host_tempo_valid = k.host_tempo > 0.0f;
  c.host_tempo = k.host_tempo;
  c.manual_bpm = k.manual_bpm;
  c.time_ms = k.time_ms;
  e.process_frame({}, c);
  EXPECT_FLOAT_EQ(e.delay_current_ms(), k.expected_ms);
  EXPECT_FLOAT_EQ(delay_target_ms(c, e.tempo_bpm()), k.expected_ms);
}

// A beat lasts 60000 / BPM ms. Sixteenth at 960: 62.5 / 4 = 15.625. Dotted eighth at 90: 666.67 *
// 0.75 = 500. Triplet at 100: 600 / 3 = 200. A whole note at 60 would be 4000 and is held at 2000.
// Where two tempos compete, the losing one would give another length: the two fallback cases set
// 60 BPM by hand, which would make the quarter 1000 instead of 500.
INSTANTIATE_TEST_SUITE_P(
    Modes, DelayLength,
    ::testing::Values(DelayCase{"HostQuarterAt120", true, false, 2, 120.0f, 120.0f, 375.0f, 500.0f},
                      DelayCase{"HostWholeAt120", true, false, 0, 120.0f, 120.0f, 375.0f, 2000.0f},
                      DelayCase{"HostWholeAt60Clamps", true, false, 0, 60.0f, 120.0f, 375.0f, 2000.0f},
                      DelayCase{"ManualSixteenthAt960", false, true, 4, 0.0f, 960.0f, 375.0f, 15.625f},
                      DelayCase{"HostWithoutTempoUses120", true, false, 2, 0.0f, 60.0f, 375.0f, 500.0f},
                      DelayCase{"HostTempoBelowOneIgnored", true, false, 2, 0.5f, 60.0f, 375.0f, 500.0f},
                      DelayCase{"BothOnHostWins", true, true, 3, 100.0f, 60.0f, 375.0f, 300.0f},
                      DelayCase{"DottedEighthAt90", true, false, 5, 90.0f, 120.0f, 375.0f, 500.0f},
                      DelayCase{"TripletAt100", false, true, 6, 0.0f, 100.0f, 375.0f, 200.0f},
                      DelayCase{"DivisionOutOfRangeIsWhole", false, true, 9, 0.0f, 120.0f, 375.0f, 2000.0f},
                      DelayCase{"FreeTime", false, false, 2, 120.0f, 120.0f, 812.5f, 812.5f},
                      DelayCase{"FreeTimeClampedBelow", false, false, 2, 0.0f, 120.0f, 0.1f, 1.0f}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(EchoEngine, RemembersTheLastHostTempo) {
  EchoEngine e(kRate);
  EchoControls c = base();
  c.sync = true;
  c.host_tempo_valid = true;
  c.host_tempo = 2000.0f;  // clamped to 960
  e.process_frame({}, c);
  EXPECT_FLOAT_EQ(e.tempo_bpm(), 960.0f);
  // The host_tempo field still holds 2000, but without the valid flag the engine must go on with
  // the value it stored.
  c.host_tempo_valid = false;
  e.process_frame({}, c);
  EXPECT_FLOAT_EQ(e.tempo_bpm(), 960.0f);
  e.reset();
  EXPECT_FLOAT_EQ(e.tempo_bpm(), 960.0f) << "the tempo survives reset";
}

TEST(EchoEngine, GlideLandsExactlyAfterTwentyMilliseconds) {
  EchoEngine e(kRate);
  EchoControls c = base();
  // The first frame snaps to 375 ms. Without it the change to 500 would be taken at once and there
  // would be no glide to measure.
  e.process_frame({}, c);
  ASSERT_FLOAT_EQ(e.delay_current_ms(), 375.0f);
  c.time_ms = 500.0f;
  // The 125 ms change is spread over 960 frames, about 0.13 ms each. Frames 1 to 959 must stay
  // strictly below the target, and the 960th must equal it exactly, with no rounding error left
  // over.
  for (int i = 1; i < 960; ++i) {
    e.process_frame({}, c);
    ASSERT_LT(e.delay_current_ms(), 500.0f) << "sample " << i;
    ASSERT_NEAR(e.delay_current_ms(), 375.0f + 125.0f / 960.0f * static_cast<float>(i), 0.01f) << "sample " << i;
  }
  e.process_frame({}, c);
  EXPECT_EQ(e.delay_current_ms(), 500.0f);
}

TEST(EchoEngine, FeedbackZeroGivesOneEchoAndTheDelayAsTail) {
  EchoEngine e(kRate);
  EchoControls c = base();
  c.feedback = 0.0f;
  // Full drive must not matter here: it sits in the feedback path, and the first echo is read from
  // the buffer before passing through it.
  c.drive = 1.0f;
  const std::size_t d = 18000;  // 375 ms
  const Output r = run(e, impulse(4 * d), std::vector<float>(4 * d, 0.0f), c);
  EXPECT_FLOAT_EQ(r.left[d], 1.0f);
  EXPECT_EQ(energy(r.left, 0, d), 0.0);
  EXPECT_EQ(energy(r.left, d + 1, 4 * d), 0.0);
  EXPECT_EQ(e.tail_samples(c), d);
  // 10 ms of depth is 480 frames at this rate.
  c.modulation_depth_ms = 10.0f;
  EXPECT_EQ(e.tail_samples(c), d + 480) << "the depth reaches further";
}

// The loop the engine runs, written out plainly with double-precision states: buffer[n] =
// x[n] + fb * drive(high_cut(low_cut(buffer[n - D]))), output = buffer[n - D].
std::vector<double> reference_loop(const std::vector<float>& x, std::size_t d, double fb, double drive) {
  const core::BiquadDesign lc = core::biquad_design(core::BiquadShape::HighPass, 80.0f, 0.0f, 0.70710677f, kRate);
  const core::BiquadDesign hc = core::biquad_design(core::BiquadShape::LowPass, 8000.0f, 0.0f, 0.70710677f, kRate);
  struct Section {
    core::BiquadDesign c;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double in) {
      const double y =
          double{c.b0} * in + double{c.b1} * x1 + double{c.b2} * x2 - double{c.a1} * y1 - double{c.a2} * y2;
      // The older values must be shifted before the newer ones are overwritten; otherwise x2 and
      // y2 would just repeat the current sample.
      x2 = x1, x1 = in, y2 = y1, y1 = y;
      return y;
    }
  } low{lc}, high{hc};
  std::vector<double> buffer(x.size(), 0.0), out(x.size(), 0.0);
  // Dividing by k after the tanh keeps the slope at 1 for small signals and limits the peak to 1 /
  // k. A drive of 0.5 gives k = 3 and a ceiling of one third.
  const double k = 1.0 + 4.0 * drive;
  for (std::size_t n = 0; n < x.size(); ++n) {
    // The read comes before this frame's write, and nothing has been stored for the first d
    // frames, so they read as silence.
    const double read = n >= d ? buffer[n - d] : 0.0;
    out[n] = read;
    const double y = std::tanh(high.step(low.step(read)) * k) / k;
    buffer[n] = static_cast<double>(x[n]) + fb * y;
  }
  return out;
}

TEST(EchoEngine, EachRepeatPassesTheFiltersAndDriveOnceMore) {
  EchoEngine e(kRate);
  EchoControls c = base();
  c.feedback = 0.5f;
  c.drive = 0.5f;
  const std::size_t d = 18000;
  std::vector<float> x(5 * d, 0.0f);
  // A burst of 64 frames is far shorter than the delay, so each repeat begins in its own window of
  // d frames and can be measured separately.
  for (std::size_t i = 0; i < 64; ++i) x[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
  const Output r = run(e, x, x, c);
  const std::vector<double> ref = reference_loop(x, d, 0.5, 0.5);
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(r.left[d + i], x[i]) << "the first echo is the input itself";
  double worst = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i)
    worst = std::max(worst, std::fabs(static_cast<double>(r.left[i]) - ref[i]));
  // The engine's output is float and the reference is kept in double, so small rounding
  // differences that build up around the loop are allowed.
  EXPECT_LT(worst, 1e-5);
  EXPECT_GT(energy(r.left, 2 * d, 3 * d), 1e-3) << "a second echo exists";
  // Feedback of 0.5 alone scales energy by 0.5 * 0.5 = 0.25. The filters and the drive must take
  // it below that.
  EXPECT_LT(energy(r.left, 2 * d, 3 * d), 0.25 * energy(r.left, d, 2 * d)) << "and is filtered, driven and halved";
}

TEST(EchoEngine, PingPongAlternatesFromLeft) {
  EchoEngine e(kRate);
  EchoControls c = base();
  c.feedback = 0.8f;
  c.ping_pong = true;
  const std::size_t d = 4800;  // 100 ms
  c.time_ms = 100.0f;
  const Output r = run(e, impulse(4 * d), std::vector<float>(4 * d, 0.0f), c);
  // Echo k starts at frame k * d. Half a delay is measured, 50 ms, which ends well before the next
  // echo arrives on the other side.
  for (std::size_t k = 1; k <= 3; ++k) {
    const double l = energy(r.left, k * d, k * d + d / 2);
    const double rr = energy(r.right, k * d, k * d + d / 2);
    if (k % 2 == 1) {
      EXPECT_GT(l, 1e-4) << "echo " << k;
      // The limit is relative to the loud side: 1e-12 in energy is 120 dB down.
      EXPECT_LT(rr, 1e-12 * l) << "echo " << k << " (only the filters' ringing)";
    } else {
      EXPECT_GT(rr, 1e-4) << "echo " << k;
      EXPECT_LT(l, 1e-12 * rr) << "echo " << k << " (only the filters' ringing)";
    }
  }
}

TEST(EchoEngine, BypassAndDeltaGiveTheDryInputAfterTheCrossfade) {
  EchoEngine e(kRate);
  EchoControls c = base();
  std::vector<float> x(2000);
  // Squaring the index and wrapping it at 977 makes neighbouring samples jump about, so output
  // that is late by even one frame does not match.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(0.01f * static_cast<float>(i * i % 977));
  // These frames fill the buffer first, so echoes are still pending when bypass is switched on.
  for (std::size_t i = 0; i < 500; ++i) e.process_frame({x[i], x[i]}, c);
  c.bypass = true;
  c.delta = true;
  for (std::size_t i = 500; i < x.size(); ++i) {
    // Opposite signs on the two sides expose swapped or summed channels.
    const core::StereoFrame out = e.process_frame({x[i], -x[i]}, c);
    // The crossfade gets 240 frames, 5 ms. After that the comparison is exact, so no trace of the
    // delayed signal may remain.
    if (i >= 500 + 240) {
      ASSERT_EQ(out.left, core::zero_if_not_normal(x[i])) << i;
      ASSERT_EQ(out.right, core::zero_if_not_normal(-x[i])) << i;
    }
  }
}

TEST(EchoEngine, TailAtDefaultsCountsRepeatsToMinusHundredDecibels) {
  EchoEngine e(kRate);
  const EchoControls c;  // 375 ms, feedback 0.35
  e.process_frame({}, c);
  EXPECT_EQ(e.tail_samples(c), 315313u);
}

TEST(EchoEngine, NonFiniteInputBecomesSilenceAndNeverEntersTheBuffers) {
  EchoEngine e(kRate);
  EchoControls c = base();
  c.feedback = 0.95f;
  // Half mix sends the dry path to the output as well, so its guard is tested too.
  c.mix = 0.5f;
  // The last value is subnormal, below the smallest normal float of about 1.2e-38, and must become
  // zero like the others.
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e-42f};
  for (int round = 0; round < 2000; ++round) {
    for (const float x : bad) {
      const core::StereoFrame out = e.process_frame({x, x}, c);
      ASSERT_EQ(out.left, 0.0f);
      ASSERT_EQ(out.right, 0.0f);
    }
  }
  // The loop runs 8000 frames, less than the 18000 of the delay, so nothing stored has come back
  // to the output yet. The buffers are therefore checked directly.
  EXPECT_TRUE(e.buffers_finite());
}

TEST(EchoEngine, DeepModulationAtTheLongestDelayStaysInTheBuffer) {
  EchoEngine e(22050.0f);
  EchoControls c = base();
  c.time_ms = 2000.0f;
  // At 22050 Hz the delay is 44100 frames and the depth adds up to 441, so reads reach beyond the
  // longest plain delay.
  c.modulation_depth_ms = 20.0f;
  c.modulation_rate_hz = 10.0f;
  c.feedback = 0.95f;
  std::vector<float> x(3 * 44100, 0.25f);
  const Output r = run(e, x, x, c);
  for (const float v : r.left) ASSERT_TRUE(std::isfinite(v));
  // The first 44100 frames are left out, to show that echoes really do come back.
  EXPECT_GT(energy(r.left, 44100, 3 * 44100), 0.0);
}

TEST(EchoEngine, ResetClearsTheRepeats) {
  EchoEngine e(kRate);
  EchoControls c = base();
  run(e, impulse(100), std::vector<float>(100, 0.0f), c);
  e.reset();
  // Without the reset the impulse would return about 17900 frames into this run, so 20000 frames
  // are enough to catch it.
  const Output r = run(e, std::vector<float>(20000, 0.0f), std::vector<float>(20000, 0.0f), c);
  EXPECT_EQ(energy(r.left, 0, r.left.size()), 0.0);
}

}  // namespace
}  // namespace brimholt::echo

namespace brimholt::echo {
namespace {

// A run with one controls record held gives, sample for sample and bit for bit, what the
// frame-by-frame path gives, and leaves the engine in the same state.
struct HeldCase {
  const char* name;
  EchoControls controls;
  // Changes between the two halves of the input (a glide, a trigger, a switch).
  void (*second_half)(EchoControls&);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeldCase. Without it a failure would print the raw bytes of the record.
void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

EchoControls heavy_controls() {
  EchoControls c;
  c.time_ms = 2000.0f;
  c.feedback = 0.95f;
  c.drive = 1.0f;
  c.modulation_depth_ms = 20.0f;
  c.modulation_rate_hz = 10.0f;
  c.low_cut_hz = 400.0f;
  c.high_cut_hz = 3000.0f;
  c.ping_pong = true;
  c.mix = 0.5f;
  c.delay_start = 0.5f;
  // 37 ms is 1776 frames, so about 27 phrases fit into the 48000 frames.
  c.phrase_duration_ms = 37.0f;  // many phrase boundaries in the run
  return c;
}

// Takes the controls by value, so the caller's record stays unchanged and a case can be built in a
// single expression.
EchoControls with(EchoControls c, void (*change)(EchoControls&)) {
  change(c);
  return c;
}

const HeldCase kHeldCases[] = {
    {"Defaults", EchoControls{}, [](EchoControls& c) { c.time_ms = 500.0f; }},
    {"Heavy", heavy_controls(), [](EchoControls& c) { c.trigger_count = 3; }},
    {"ShortDelayReadsThisRunsWrites",
     with(heavy_controls(),
          [](EchoControls& c) {
            // 1 ms is 48 frames, fewer than the 64 staged at a time, so a stage has to read back
            // samples written within that same stage. The later 1.4 ms is 67.2 frames, which falls
            // between samples.
            c.time_ms = 1.0f;
            c.modulation_depth_ms = 0.5f;
          }),
     [](EchoControls& c) { c.time_ms = 1.4f; }},
    {"SyncedWithGlideAndDrive",
     with(EchoControls{},
          [](EchoControls& c) {
            c.sync = true;
            c.host_tempo_valid = true;
            // A beat at 133 BPM is about 451.1 ms, so the later switch to the triplet division
            // glides to about 150.4 ms.
            c.host_tempo = 133.0f;
            c.drive = 0.4f;
            c.feedback = 0.8f;
          }),
     [](EchoControls& c) { c.division = 6; }},
    {"BypassAndDeltaCrossfade", heavy_controls(),
     [](EchoControls& c) {
       c.bypass = true;
       c.delta = true;
     }},
    {"ClosedAndOpenAdmission", with(heavy_controls(), [](EchoControls& c) { c.delay_start = 1.0f; }),
     [](EchoControls& c) { c.delay_start = 0.0f; }},
};

class HeldRun : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldRun, MatchesFrameByFrameBitForBit) {
  const HeldCase& k = GetParam();
  constexpr std::size_t kFrames = 48000;
  std::vector<float> in_left(kFrames), in_right(kFrames);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < kFrames; ++i) {
    // Unsigned overflow wraps by definition, so the sequence is the same on each platform. The top
    // 24 bits fit a float exactly, and the result lies in [-0.5, 0.5).
    seed = seed * 1664525u + 1013904223u;
    in_left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    in_right[i] = i % 3 == 0 ? 0.0f : -in_left[i] * 0.7f;
  }
  // The guards for non-finite and subnormal samples must act alike in both paths. All three
  // samples fall inside the 23315-frame run, away from its edges.
  in_left[1000] = std::numeric_limits<float>::quiet_NaN();
  in_right[2000] = 1e-40f;
  in_left[3000] = std::numeric_limits<float>::infinity();

  EchoEngine frames(kRate);
  EchoEngine held(kRate);
  std::vector<float> out_left(kFrames), out_right(kFrames);
  std::size_t at = 0;
  // Runs of uneven lengths (the block path stages 64 frames at a time); the second half of the
  // input, from frame 24000, under the changed controls.
  for (const std::size_t run : {1u, 7u, 64u, 513u, 100u, 23315u, 512u, 3000u, 20488u}) {
    // The first six runs add up to exactly 24000, so the controls change on a run boundary. Edits
    // to the list must keep that sum and the total of 48000.
    const EchoControls c = at < kFrames / 2 ? k.controls : with(k.controls, k.second_half);
    held.process_block(in_left.data() + at, in_right.data() + at, out_left.data() + at, out_right.data() + at,
                       static_cast<std::uint32_t>(run), c);
    for (std::size_t i = at; i < at + run; ++i) {
      const core::StereoFrame out = frames.process_frame({in_left[i], in_right[i]}, c);
      // Comparing bits also tells -0.0 from 0.0, which a float comparison would treat as equal.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out.left), std::bit_cast<std::uint32_t>(out_left[i])) << "frame " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(out.right), std::bit_cast<std::uint32_t>(out_right[i])) << "frame " << i;
    }
    at += run;
    // The state is compared after each run, so a drift that is not yet audible is pinned to the
    // run that caused it.
    EXPECT_EQ(held.phrase_phase(), frames.phrase_phase());
    EXPECT_EQ(held.admitted(), frames.admitted());
    EXPECT_EQ(held.phrase_counter(), frames.phrase_counter());
    EXPECT_EQ(held.delay_current_ms(), frames.delay_current_ms());
    EXPECT_EQ(held.tail_samples(c), frames.tail_samples(c));
  }
  // Makes sure the run lengths covered the whole input.
  ASSERT_EQ(at, kFrames);
}

INSTANTIATE_TEST_SUITE_P(EchoEngine, HeldRun, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.name); });

TEST(EchoEngine, HostClockRunsFrameByFrameInABlock) {
  EchoControls c = heavy_controls();
  c.phrase_clock_host = true;
  c.playing = true;
  c.beat_valid = true;
  // The beat position stays at 3.9 for all 512 frames in both engines, since the one record is
  // used throughout.
  c.beat_position = 3.9;
  EchoEngine frames(kRate);
  EchoEngine held(kRate);
  std::vector<float> in(512, 0.25f), out_left(512), out_right(512);
  // A null right input must act like silence on that side: the frame path is fed 0.0f there.
  held.process_block(in.data(), nullptr, out_left.data(), out_right.data(), 512, c);
  for (std::size_t i = 0; i < 512; ++i) {
    const core::StereoFrame out = frames.process_frame({0.25f, 0.0f}, c);
    ASSERT_EQ(out.left, out_left[i]);
    ASSERT_EQ(out.right, out_right[i]);
  }
  EXPECT_EQ(held.phrase_phase(), frames.phrase_phase());
}

}  // namespace
}  // namespace brimholt::echo
