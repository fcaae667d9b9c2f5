// The tremolo engine one frame at a time: levels at known phases, the beat grid, the free
// run after it, the square slew, the crossfades and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "brimholt_pulse/src/dsp/tremolo/pulse_engine.h"

namespace brimholt::pulse {
namespace {

// Feeds known frames to a newly built PulseEngine and compares its output, phase, tempo and square
// followers with values worked out by hand. Two builders supply the settings: one runs the phase
// at a rate in Hz, the other places it on the beat grid at full depth. The run helper sends ones,
// so its output is the tremolo's gain itself. A frame is computed at the current phase, and the
// phase moves on afterwards, so the phase read back belongs to the next frame. Engine state
// carries over between calls, which is why table-driven tests build an engine per case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Fields not set here keep their PulseSettings defaults; tests that need a stereo offset, an
// output level or a switch add it to the returned copy.
PulseSettings free_running(float rate_hz, float depth, LfoShape shape) {
  PulseSettings s;
  s.rate_hz = rate_hz;
  s.depth = depth;
  s.shape = shape;
  return s;
}

// The beat position is a fixed number, so processing the same settings repeatedly holds the phase
// at one grid point instead of advancing it. Passing nullopt as the tempo stands for a host that
// reports none.
PulseSettings synced(double beat, BeatDivision division, LfoShape shape, std::optional<float> tempo = 120.0f) {
  PulseSettings s;
  s.sync = true;
  s.beat_valid = true;
  s.beat_position = beat;
  s.host_tempo = tempo;
  s.division = division;
  s.shape = shape;
  s.depth = 1.0f;
  return s;
}

// Runs `frames` frames of (1, 1) and returns the last output.
core::StereoFrame run(PulseEngine& e, const PulseSettings& s, int frames) {
  core::StereoFrame out{};
  for (int i = 0; i < frames; ++i) out = e.process({1.0f, 1.0f}, s);
  return out;
}

TEST(PulseEngine, LevelsAtKnownPhases) {
  struct Case {
    const char* what;
    float rate;
    PulseSettings settings;
    // At 4 Hz and 48000 Hz a cycle is 12000 samples. The first frame sits at phase 0, so the half
    // cycle is reached by frame 6001, not 6000.
    int frames;  // the output of the last of these is checked
    float left, right;
    float tolerance;
  };
  PulseSettings stereo = free_running(4.0f, 1.0f, LfoShape::Sine);
  // 180 of 360 degrees shifts the right channel by half a cycle: it is fully cut while the left is
  // at full level, and the two swap after 6000 samples.
  stereo.stereo_phase_deg = 180.0f;
  // Depth 0 takes the shape out of the result and leaves the output gain: -24 dB is 10^(-24/20) =
  // 10^-1.2, about 0.063, and +12 dB is 10^0.6, about 3.98.
  PulseSettings quiet = free_running(4.0f, 0.0f, LfoShape::Square);
  quiet.output_db = -24.0f;
  PulseSettings loud = free_running(4.0f, 0.0f, LfoShape::Triangle);
  loud.output_db = 12.0f;
  PulseSettings over = loud;
  over.output_db = 40.0f;  // clamped to +12
  PulseSettings nan_gain = free_running(4.0f, 0.0f, LfoShape::Sine);
  nan_gain.output_db = kNaN;
  PulseSettings half_depth = free_running(4.0f, 0.5f, LfoShape::Sine);
  // The triangle's level is |1 - 2p|. Pre-roll shows the wrap: beat -0.25 of a half note is -0.25
  // / 2 = -0.125, which wraps to p = 0.875 and gives |1 - 1.75| = 0.75. A tolerance of 0 demands
  // an exact match; 1e-6 is allowed where an accumulated phase, a cosine or the inexact triplet
  // length brings in rounding.
  const Case cases[] = {
      {"sine at phase 0 is full level", 48000.0f, free_running(4.0f, 1.0f, LfoShape::Sine), 1, 1.0f, 1.0f, 0.0f},
      {"4 Hz sine after 6000 samples is cut", 48000.0f, free_running(4.0f, 1.0f, LfoShape::Sine), 6001, 0.0f, 0.0f,
       1e-6f},
      {"stereo phase 180 cuts the right at phase 0", 48000.0f, stereo, 1, 1.0f, 0.0f, 1e-6f},
      {"stereo phase 180 after half a cycle", 48000.0f, stereo, 6001, 0.0f, 1.0f, 1e-6f},
      {"depth 0 at -24 dB is the gain alone", 48000.0f, quiet, 1, std::pow(10.0f, -1.2f), std::pow(10.0f, -1.2f), 0.0f},
      {"depth 0 at +12 dB", 44100.0f, loud, 300, std::pow(10.0f, 0.6f), std::pow(10.0f, 0.6f), 0.0f},
      {"an output above +12 dB is clamped", 44100.0f, over, 1, std::pow(10.0f, 0.6f), std::pow(10.0f, 0.6f), 0.0f},
      {"a NaN output level is unity", 48000.0f, nan_gain, 1, 1.0f, 1.0f, 0.0f},
      {"depth 0.5 halves the deepest cut", 48000.0f, half_depth, 6001, 0.5f, 0.5f, 1e-6f},
      {"quarter at beat 2.25 is a quarter cycle (triangle)", 48000.0f,
       synced(2.25, BeatDivision::Quarter, LfoShape::Triangle), 1, 0.5f, 0.5f, 0.0f},
      {"quarter at beat 2.25 is a quarter cycle (sine)", 48000.0f, synced(2.25, BeatDivision::Quarter, LfoShape::Sine),
       1, 0.5f, 0.5f, 1e-6f},
      {"whole note at beat 2 is half a cycle", 48000.0f, synced(2.0, BeatDivision::Whole, LfoShape::Triangle), 1, 0.0f,
       0.0f, 0.0f},
      {"dotted eighth at beat 0.375 is half a cycle", 48000.0f,
       synced(0.375, BeatDivision::DottedEighth, LfoShape::Triangle), 1, 0.0f, 0.0f, 0.0f},
      {"eighth triplet at beat 1 is just below a whole cycle", 48000.0f,
       synced(1.0, BeatDivision::EighthTriplet, LfoShape::Triangle), 1, 1.0f, 1.0f, 1e-6f},
      {"pre-roll: beat -0.25 of a half note", 48000.0f, synced(-0.25, BeatDivision::Half, LfoShape::Triangle), 1, 0.75f,
       0.75f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PulseEngine e(c.rate);
    const core::StereoFrame out = run(e, c.settings, c.frames);
    EXPECT_NEAR(out.left, c.left, c.tolerance);
    EXPECT_NEAR(out.right, c.right, c.tolerance);
    EXPECT_GE(e.phase(), 0.0f);
    EXPECT_LT(e.phase(), 1.0f);
  }
}

TEST(PulseEngine, BeatGridPhases) {
  struct Case {
    const char* what;
    double beat;
    BeatDivision division;
    float phase;  // p of the frame
  };
  // The phase is the fraction of beat / division length, lifted by 1 when negative. Beat -5.5 of a
  // whole note is -5.5 / 4 = -1.375; its remainder -0.375 becomes 0.625. The expectations are
  // computed in double and narrowed last, since narrowing the beat first could round differently.
  const Case cases[] = {
      {"quarter at beat 2.25", 2.25, BeatDivision::Quarter, 0.25f},
      {"eighth at beat 3.3", 3.3, BeatDivision::Eighth, static_cast<float>(std::fmod(3.3 / 0.5, 1.0))},
      {"sixteenth at beat 0.0625", 0.0625, BeatDivision::Sixteenth, 0.25f},
      {"negative beat -0.3 of a quarter", -0.3, BeatDivision::Quarter, static_cast<float>(-0.3 + 1.0)},
      {"negative beat -5.5 of a whole", -5.5, BeatDivision::Whole,
       static_cast<float>(std::fmod(-5.5 / 4.0, 1.0) + 1.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PulseEngine e(48000.0f);
    run(e, synced(c.beat, c.division, LfoShape::Sine), 1);
    // The stored phase is this frame's phase advanced by one sample at the synced rate.
    const float rate = 120.0f / (60.0f * division_beats(c.division));
    // For the quarter the rate is 120 / 60 = 2 Hz, so 0.25 is stored as 0.25 + 2 / 48000. The
    // outer fmod covers a step that crosses the end of the cycle.
    EXPECT_FLOAT_EQ(e.phase(), std::fmod(c.phase + rate / 48000.0f, 1.0f));
    EXPECT_GE(e.phase(), 0.0f);
    EXPECT_LT(e.phase(), 1.0f);
  }
}

TEST(PulseEngine, EighthTripletAtBeatOneIsJustBelowAWholeCycle) {
  // 1.0 / f32(1/3) is just below 3 in double precision, so the phase is just below 1: the
  // square's target is the second half of the cycle.
  PulseEngine e(48000.0f);
  run(e, synced(1.0, BeatDivision::EighthTriplet, LfoShape::Square), 1);
  EXPECT_EQ(division_beats(BeatDivision::EighthTriplet), 0.33333334f);
  // The follower starts at 0 and moves one step per frame, so a value of exactly one step shows
  // that the target was 1. Had the phase wrapped to 0, the follower would have stayed at 0.
  EXPECT_EQ(e.square_left(), e.square_step()) << "moving towards 1";
  // The double remainder is about 0.99999991; this checks that narrowing it to float does not
  // round it up to 1, which would leave the valid phase range.
  EXPECT_LT(static_cast<float>(std::fmod(1.0 / static_cast<double>(0.33333334f), 1.0)), 1.0f);
}

TEST(PulseEngine, SyncedRatesAreNotClamped) {
  struct Case {
    const char* what;
    float tempo;
    BeatDivision division;
    float rate_hz;
  };
  // The rate is tempo / (60 * beats per division): a sixteenth is 0.25 beats, so 320 BPM gives 320
  // / 15 = 21.33 Hz, beyond the 20 Hz at which free rates stop. A whole note at 30 BPM gives 30 /
  // 240 = 0.125 Hz.
  const Case cases[] = {
      {"sixteenth at 320 BPM", 320.0f, BeatDivision::Sixteenth, 320.0f / 15.0f},
      {"whole at 30 BPM", 30.0f, BeatDivision::Whole, 0.125f},
      {"quarter at 120 BPM", 120.0f, BeatDivision::Quarter, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PulseEngine e(48000.0f);
    PulseSettings s = synced(0.0, c.division, LfoShape::Sine, c.tempo);
    s.beat_valid = false;  // stopped: the phase runs at the synced rate from 0
    run(e, s, 1);
    EXPECT_FLOAT_EQ(e.phase(), c.rate_hz / 48000.0f);
  }
  EXPECT_NEAR(320.0f / 15.0f, 21.33f, 0.01f);
}

TEST(PulseEngine, FreeRatesAreClamped) {
  struct Case {
    float rate, expected;
  };
  // Free rates are held to 0.05 .. 20 Hz, so zero and negative rates still move the phase. After
  // one frame from phase 0 the stored phase is the rate in use divided by 48000, which makes the
  // clamp visible.
  for (const Case c : {Case{0.0f, 0.05f}, Case{100.0f, 20.0f}, Case{-3.0f, 0.05f}, Case{7.5f, 7.5f}}) {
    SCOPED_TRACE(c.rate);
    PulseEngine e(48000.0f);
    run(e, free_running(c.rate, 1.0f, LfoShape::Sine), 1);
    EXPECT_FLOAT_EQ(e.phase(), c.expected / 48000.0f);
  }
}

TEST(PulseEngine, StoppedTransportFreeRunsFromTheLastLockedPhase) {
  PulseEngine e(48000.0f);
  run(e, synced(2.25, BeatDivision::Half, LfoShape::Sine, 90.0f), 1);  // p = 0.125, tempo 90
  EXPECT_EQ(e.tempo(), 90.0f);
  PulseSettings stopped = synced(0.0, BeatDivision::Half, LfoShape::Sine, std::nullopt);
  stopped.beat_valid = false;
  // A half note is two beats, so 90 BPM runs at 90 / 120 = 0.75 Hz.
  const float step = 90.0f / (60.0f * 2.0f) / 48000.0f;
  float expected = std::fmod(0.125f + step, 1.0f);
  EXPECT_FLOAT_EQ(e.phase(), expected);
  for (int i = 0; i < 1000; ++i) {
    run(e, stopped, 1);
    // Repeats the engine's float addition step by step instead of multiplying by 1000, so both
    // collect the same rounding and can be compared exactly.
    expected = std::fmod(expected + step, 1.0f);
  }
  EXPECT_EQ(e.phase(), expected) << "runs on at the last usable tempo";
  EXPECT_EQ(e.tempo(), 90.0f);

  // A tempo that is not usable keeps the last one; a NaN beat position is not locked to.
  for (const float bad : {1.0f, 0.5f, kNaN, std::numeric_limits<float>::infinity()}) {
    PulseSettings s = synced(kNaN, BeatDivision::Half, LfoShape::Sine, bad);
    const float before = e.phase();
    run(e, s, 1);
    EXPECT_EQ(e.tempo(), 90.0f);
    EXPECT_EQ(e.phase(), std::fmod(before + step, 1.0f));
  }
  // Reset brings the fallback tempo back.
  e.reset();
  EXPECT_EQ(e.tempo(), 120.0f);
  EXPECT_EQ(e.phase(), 0.0f);
}

TEST(PulseEngine, SquareEdgeTakes89SamplesAt44100) {
  PulseEngine e(44100.0f);
  // A full swing lasts 2 ms, 88.2 samples at this rate. After 88 steps the follower is at about 88
  // / 88.2 = 0.998, so the 89th step has to stop at 1 instead of passing it.
  EXPECT_FLOAT_EQ(e.square_step(), 1.0f / 88.2f);
  // Half a cycle on the grid: the target flips to 1.
  const PulseSettings s = synced(0.5, BeatDivision::Quarter, LfoShape::Square);
  PulseSettings held = s;
  // One synced frame puts the phase at 0.5; after that sync is dropped. At 0.05 Hz the remaining
  // 88 frames move it by about 0.0001, so the target cannot flip back.
  held.beat_valid = false;
  held.sync = false;
  held.rate_hz = 0.05f;  // the phase stays in the second half for the whole edge
  std::vector<float> values;
  core::StereoFrame out = e.process({1.0f, 1.0f}, s);
  // Index i holds the value after i + 1 steps, so values[87] is sample 88 and values[88] is sample
  // 89.
  values.push_back(e.square_left());
  for (int i = 1; i < 89; ++i) {
    out = e.process({1.0f, 1.0f}, held);
    values.push_back(e.square_left());
    if (i < 88) {
      EXPECT_LT(values.back(), 1.0f) << i;
    }
  }
  EXPECT_EQ(values[87], values[86] + e.square_step()) << "still ramping at sample 88";
  EXPECT_LT(values[87], 1.0f);
  EXPECT_EQ(values[88], 1.0f) << "the 89th step lands exactly";
  EXPECT_EQ(out.left, 0.0f) << "depth 1 at the bottom of the square";
  EXPECT_EQ(e.square_right(), 1.0f);
}

TEST(PulseEngine, SquareTracksWhateverTheShape) {
  PulseEngine e(48000.0f);
  PulseSettings s = synced(0.75, BeatDivision::Quarter, LfoShape::Sine);
  // The follower needs about 96 steps at 48000 Hz, so 100 frames at beat 0.75, in the second half
  // of the cycle, bring it to 1 while the sine is the one heard.
  for (int i = 0; i < 100; ++i) run(e, s, 1);
  EXPECT_EQ(e.square_left(), 1.0f);
  s.shape = LfoShape::Square;
  // A follower that started only on the switch would have taken a single step here, leaving the
  // output near 1 instead of 0.
  EXPECT_EQ(run(e, s, 1).left, 0.0f) << "a switch to Square starts from the tracked value";
}

TEST(PulseEngine, BypassAndDeltaCrossfades) {
  PulseEngine e(48000.0f);
  // 240 samples at 48000 Hz make a 5 ms fade.
  EXPECT_EQ(e.delay_line().crossfade_step(), 1.0f / 240.0f);
  PulseSettings cut = synced(0.5, BeatDivision::Quarter, LfoShape::Triangle);  // wet = 0
  // Frames without bypass come first so that switching it on is a change and fades; on an engine's
  // first frame it would apply at once.
  run(e, cut, 10);
  cut.bypass = true;
  // Steps of 1/240 accumulated in single precision: the 241st call is the one within a step
  // of 1, and it lands there exactly.
  float last = 0.0f;
  int calls = 0;
  // The call limit ends the loop with a failed count if the mix never reaches 1.
  while (last != 1.0f && calls < 1000) {
    const float before = last;
    const core::StereoFrame out = e.process({0.5f, -0.5f}, cut);
    last = e.delay_line().mix().bypass;
    ++calls;
    // The final step is cut short to land on 1, so the step size is not checked there.
    if (last != 1.0f) {
      EXPECT_NEAR(last - before, 1.0f / 240.0f, 1e-6f) << calls;
    }
    // The wet signal is 0 at this point of the triangle, so the output is the dry input times the
    // bypass mix.
    EXPECT_NEAR(out.left, 0.5f * last, 1e-6f);
  }
  EXPECT_EQ(calls, 241);
  EXPECT_EQ(e.process({0.5f, -0.5f}, cut).left, 0.5f);

  // After reset a switch that is on is taken at once: the first frame is pure dry.
  e.reset();
  const core::StereoFrame first = e.process({0.25f, 0.75f}, cut);
  EXPECT_EQ(first.left, 0.25f);
  EXPECT_EQ(first.right, 0.75f);

  // Delta plays processed minus dry.
  PulseEngine d(48000.0f);
  PulseSettings delta = free_running(4.0f, 0.0f, LfoShape::Sine);
  delta.output_db = -6.0f;
  delta.delta = true;
  const core::StereoFrame diff = d.process({0.5f, 0.5f}, delta);
  // -6 dB is about 0.501, so the result is 0.2506 - 0.5 = -0.2494: negative, because the processed
  // signal is the quieter one.
  EXPECT_FLOAT_EQ(diff.left, 0.5f * std::pow(10.0f, -6.0f / 20.0f) - 0.5f);
}

TEST(PulseEngine, NonFiniteAndTinyInput) {
  struct Case {
    const char* what;
    core::StereoFrame in;
    bool bypass;
    float left, right;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // At phase 0 the gain is 1, so the healthy channel must come through unchanged beside the broken
  // one. The bypassed row shows that the dry path is cleaned as well. 1e-39 lies below the
  // smallest normal float, about 1.18e-38.
  const Case cases[] = {
      {"NaN on the left only", {kNaN, 0.5f}, false, 0.0f, 0.5f},
      {"infinity on the right only", {0.5f, -inf}, false, 0.5f, 0.0f},
      {"NaN bypassed is still 0", {kNaN, 0.25f}, true, 0.0f, 0.25f},
      {"a subnormal result is flushed", {1e-39f, -1e-40f}, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PulseEngine e(48000.0f);
    PulseSettings s = free_running(4.0f, 1.0f, LfoShape::Sine);  // phase 0: full level
    s.bypass = c.bypass;
    const core::StereoFrame out = e.process(c.in, s);
    EXPECT_EQ(out.left, c.left);
    EXPECT_EQ(out.right, c.right);
  }
}

TEST(PulseEngine, RatesAndSlewsOfConstruction) {
  struct Case {
    float host_rate, engine_rate, square_step;
  };
  // The square step is 1 / (0.002 * rate): 96 samples at 48000 Hz, 384 at 192000 Hz. Rates below
  // 1000 Hz and NaN run as 1000 Hz, where the swing takes two samples.
  const Case cases[] = {
      {48000.0f, 48000.0f, 1.0f / 96.0f},
      {500.0f, 1000.0f, 1.0f / 2.0f},
      {kNaN, 1000.0f, 1.0f / 2.0f},
      {192000.0f, 192000.0f, 1.0f / 384.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_rate);
    const PulseEngine e(c.host_rate);
    EXPECT_EQ(e.sample_rate(), c.engine_rate);
    EXPECT_FLOAT_EQ(e.square_step(), c.square_step);
    EXPECT_EQ(e.phase(), 0.0f);
    EXPECT_EQ(e.tempo(), 120.0f);
  }
}

}  // namespace
}  // namespace brimholt::pulse
