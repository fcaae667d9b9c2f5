// The beat position per sample from the host transport, the phrase phase of both clocks and
// the Delay Start gate, as pure functions; and the engine's use of them (the trigger, the
// admission of input only).
#include "brimholt_echo/src/dsp/engine/phrase_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brimholt_echo/src/dsp/engine/echo_engine.h"

namespace brimholt::echo {
namespace {

// One row of the gate table: the gate opens once the phase has reached delay_start, and
// delay_start is first clamped to 0..1.
struct GateCase {
  const char* name;
  float delay_start;
  PhrasePhase phase;
  bool admits;
};

class Gate : public ::testing::TestWithParam<GateCase> {};

// phrase_admits is called without an engine, so a row depends on nothing but its own two inputs.
TEST_P(Gate, Admits) {
  const GateCase& k = GetParam();
  EXPECT_EQ(phrase_admits(k.delay_start, k.phase), k.admits);
}

INSTANTIATE_TEST_SUITE_P(Table, Gate,
                         ::testing::Values(GateCase{"ZeroAdmitsAnInvalidClock", 0.0f, {false, 0.0f}, true},
                                           GateCase{"ZeroAdmitsAtPhaseZero", 0.0f, {true, 0.0f}, true},
                                           GateCase{"OneAdmitsNothing", 1.0f, {true, 0.9999f}, false},
                                           GateCase{"HalfClosedBefore", 0.5f, {true, 0.4999f}, false},
                                           GateCase{"HalfOpenAt", 0.5f, {true, 0.5f}, true},
                                           GateCase{"QuarterClosedWhenInvalid", 0.25f, {false, 0.9f}, false},
                                           GateCase{"AboveOneClamps", 3.0f, {true, 0.99f}, false},
                                           GateCase{"BelowZeroClamps", -1.0f, {false, 0.0f}, true}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Inputs for the free-running clock, where the phase comes from a sample counter. 2000 ms at 48
// kHz make a phrase of 96000 samples, so counter 48000 is phase 0.5.
PhraseInputs manual(std::uint64_t counter, float ms = 2000.0f) {
  PhraseInputs in;
  in.phrase_duration_ms = ms;
  in.counter = counter;
  in.sample_rate = 48000.0f;
  return in;
}

TEST(PhraseClock, ManualHalfAdmitsTheSecondHalfOfEachPhrase) {
  struct Case {
    std::uint64_t counter;
    bool admits;
  };
  // 47999 is the last closed sample and 48000 the first open one. At 96000 the phase wraps to 0
  // and the gate closes again, so the last two cases repeat the same edge one phrase later.
  for (const Case k : {Case{0, false}, Case{47999, false}, Case{48000, true}, Case{95999, true}, Case{96000, false},
                       Case{96000 + 47999, false}, Case{96000 + 48000, true}}) {
    const PhrasePhase p = phrase_phase(manual(k.counter));
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(phrase_admits(0.5f, p), k.admits) << "counter " << k.counter;
  }
}

// One row for the host clock. The phase is the fractional part of (beat - origin) / length, and
// valid says whether there is a phase at all.
struct HostCase {
  const char* name;
  bool beat_valid;
  double beat;
  bool playing;
  float length;
  float origin;
  bool valid;
  float phase;
};

class HostClock : public ::testing::TestWithParam<HostCase> {};

// The row's length and origin go in unclamped, so limits on them are applied inside phrase_phase.
TEST_P(HostClock, Phase) {
  const HostCase& k = GetParam();
  PhraseInputs in;
  in.host_clock = true;
  in.beat_valid = k.beat_valid;
  in.beat_position = k.beat;
  in.playing = k.playing;
  in.phrase_beats = k.length;
  in.phrase_origin_beats = k.origin;
  const PhrasePhase p = phrase_phase(in);
  EXPECT_EQ(p.valid, k.valid);
  // The phase is compared only for a valid clock; the 0.0 in the invalid rows is a filler.
  if (k.valid) {
    EXPECT_FLOAT_EQ(p.phase, k.phase);
  }
}

// Before the origin the phase still counts upward: (0.5 - 1) / 4 = -0.125, which wraps to 0.875.
// In the second phrase 6 / 4 = 1.5 gives 0.5. A stopped transport, a missing position and an
// infinite one all make the clock invalid.
INSTANTIATE_TEST_SUITE_P(Table, HostClock,
                         ::testing::Values(HostCase{"BeforeTheOrigin", true, 0.5, true, 4.0f, 1.0f, true, 0.875f},
                                           HostCase{"SecondPhrase", true, 6.0, true, 4.0f, 0.0f, true, 0.5f},
                                           HostCase{"LengthClampedUp", true, 0.125, true, 0.01f, 0.0f, true, 0.5f},
                                           HostCase{"Stopped", true, 2.0, false, 4.0f, 0.0f, false, 0.0f},
                                           HostCase{"NoPosition", false, 2.0, true, 4.0f, 0.0f, false, 0.0f},
                                           HostCase{"NotFinite", true, std::numeric_limits<double>::infinity(), true,
                                                    4.0f, 0.0f, false, 0.0f}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// One row of block transport in, beat position out; sample is the offset from the start of the
// block.
struct BeatCase {
  const char* name;
  BlockTransport transport;
  std::uint32_t sample;
  bool valid;
  double beats;
};

// The base that the looped, stopped and tempo-less transports change: 120 BPM at 48 kHz, position
// given in beats.
BlockTransport playing_at(double beats) {
  BlockTransport t;
  t.tempo = 120.0;
  t.position_beats = beats;
  t.sample_rate = 48000.0f;
  t.playing = true;
  return t;
}

class BeatPositions : public ::testing::TestWithParam<BeatCase> {};

TEST_P(BeatPositions, OfSample) {
  const BeatCase& k = GetParam();
  // The 120 is the remembered tempo, used when the transport carries none. The grid is built once
  // from the transport and then asked for a single sample.
  const BeatPosition b = beat_at(beat_grid(k.transport, 120.0f), k.sample);
  EXPECT_EQ(b.valid, k.valid);
  if (k.valid) {
    EXPECT_NEAR(b.beats, k.beats, 1e-9);
  }
}

BlockTransport looped(double beats) {
  BlockTransport t = playing_at(beats);
  t.loop_start_beats = 8.0;
  t.loop_end_beats = 16.0;
  return t;
}
// No beat position is set, so it has to come from the time: 2 s at 90 BPM, 1.5 beats per second,
// is beat 3.
BlockTransport from_seconds() {
  BlockTransport t;
  t.tempo = 90.0;
  t.position_seconds = 2.0;
  t.playing = true;
  t.sample_rate = 48000.0f;
  return t;
}
// Only a sample position is set: 96000 samples are 2 s, beat 2 at 60 BPM. The row then asks 48000
// samples further on, one more second, for beat 3.
BlockTransport from_samples() {
  BlockTransport t;
  t.tempo = 60.0;
  t.position_samples = 96000.0;
  t.playing = true;
  t.sample_rate = 48000.0f;
  return t;
}
BlockTransport stopped() {
  BlockTransport t = playing_at(3.0);
  t.playing = false;
  return t;
}
// With the tempo gone, the remembered 120 BPM moves beat 1 to beat 2 over 24000 samples.
BlockTransport no_tempo() {
  BlockTransport t = playing_at(1.0);
  t.tempo.reset();
  return t;
}
BlockTransport nothing() { return BlockTransport{}; }
BlockTransport loop_behind() {
  BlockTransport t = looped(20.0);  // already past the loop end: no wrap
  return t;
}
BlockTransport loop_in_seconds() {
  BlockTransport t = playing_at(15.75);
  t.loop_start_seconds = 4.0;  // at 120 BPM: beats 8..16
  t.loop_end_seconds = 8.0;
  return t;
}

// For the wrap, 12000 samples add half a beat to 15.75, and 16.25 lies 0.25 past the loop end,
// giving 8.25. The stopped row asks for sample 4000 and still gets the block's own position.
INSTANTIATE_TEST_SUITE_P(Table, BeatPositions,
                         ::testing::Values(
                             // 120 BPM at 48 kHz: 1/24000 beat per sample.
                             BeatCase{"Advances", playing_at(1.0), 24000, true, 2.0},
                             BeatCase{"LoopWraps", looped(15.75), 12000, true, 8.25},
                             BeatCase{"LoopBehindIsNotUsed", loop_behind(), 0, true, 20.0},
                             BeatCase{"LoopFromSeconds", loop_in_seconds(), 12000, true, 8.25},
                             BeatCase{"FromSeconds", from_seconds(), 0, true, 3.0},
                             BeatCase{"FromSamples", from_samples(), 48000, true, 3.0},
                             BeatCase{"StoppedHolds", stopped(), 4000, true, 3.0},
                             BeatCase{"NoTempoUsesRemembered", no_tempo(), 24000, true, 2.0},
                             BeatCase{"NoPosition", nothing(), 10, false, 0.0}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// ---- the engine's use

EchoControls gated(float delay_start) {
  EchoControls c;
  // Fully wet with no feedback: the output holds nothing but the single repeat of what the gate
  // let in.
  c.mix = 1.0f;
  c.feedback = 0.0f;
  c.delay_start = delay_start;
  c.time_ms = 10.0f;  // 480 samples
  return c;
}

TEST(PhraseAdmission, TwoTriggersInOneBlockRestartOnce) {
  EchoEngine e(48000.0f);
  EchoControls c = gated(0.0f);
  for (int i = 0; i < 1000; ++i) e.process_frame({}, c);
  // The engine reacts to a changed count, not to its size, so going to 2 restarts once. The frame
  // that sees the change is counted too, hence exactly 300.
  c.trigger_count = 2;  // read once per block: two presses look like one change
  for (int i = 0; i < 300; ++i) e.process_frame({}, c);
  EXPECT_EQ(e.phrase_counter(), 300u);
}

TEST(PhraseAdmission, StoppedHostClockAdmitsNothing) {
  EchoEngine e(48000.0f);
  EchoControls c = gated(0.25f);
  c.phrase_clock_host = true;
  // The beat itself is valid, so the stopped transport is what closes the gate.
  c.beat_valid = true;
  c.beat_position = 3.0;
  c.playing = false;
  float out = 0.0f;
  // 2000 frames are well past the 480-sample delay, so admitted input would have reached the
  // output.
  for (int i = 0; i < 2000; ++i) out += std::fabs(e.process_frame({0.5f, 0.5f}, c).left);
  EXPECT_FALSE(e.phrase_valid());
  EXPECT_EQ(out, 0.0f);
  c.delay_start = 0.0f;  // 0 admits even while stopped
  // The sum is still exactly zero here, so whatever it gains comes from this second run.
  for (int i = 0; i < 2000; ++i) out += std::fabs(e.process_frame({0.5f, 0.5f}, c).left);
  EXPECT_GT(out, 0.0f);
}

TEST(PhraseAdmission, FullDelayStartLetsRepeatsDecayButAdmitsNothing) {
  EchoEngine e(48000.0f);
  EchoControls c = gated(0.0f);
  c.feedback = 0.5f;
  e.process_frame({1.0f, 1.0f}, c);
  // With the impulse frame this makes 480 frames, one full delay, so the gate closes just as the
  // first repeat is due.
  for (int i = 1; i < 480; ++i) e.process_frame({}, c);
  c.delay_start = 1.0f;
  double echoes = 0.0;
  // Two delay lengths: the first repeat falls in the first 480 frames and the second, halved by
  // the feedback, in the next. Admitted input would also show in that second half, as 480 frames
  // of 0.5.
  for (int i = 0; i < 960; ++i) {
    const core::StereoFrame out = e.process_frame({0.5f, 0.5f}, c);  // never enters
    echoes += static_cast<double>(std::fabs(out.left));
    ASSERT_FALSE(e.admitted());
  }
  EXPECT_GT(echoes, 0.5) << "the first and second repeats still play";
  EXPECT_LT(echoes, 3.0) << "the held input (240 if admitted) adds nothing";
}

}  // namespace
}  // namespace brimholt::echo
