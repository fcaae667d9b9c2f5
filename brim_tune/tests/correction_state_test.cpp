// The correction target: note choice, retune time constant, flex-tune, correction amount,
// hold and release, empty masks, glides and the oscillator's modulation.
#include "brim_tune/src/dsp/engine/correction_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "brim_tune/src/dsp/engine/tune_math.h"
#include "brim_tune/tests/tune_signals.h"

namespace brimholt::tune {
namespace {

constexpr float kRate = 48000.0f;

// No modulation, instant retune, no flex: the correction alone.
CorrectionInput plain() {
  CorrectionInput in;
  in.retune_speed = 100.0f;
  in.flex_tune = 0.0f;
  in.humanize = 0.0f;
  in.vibrato_depth = 0.0f;
  in.mod_pitch_amt = 0.0f;
  in.mod_amplitude = 0.0f;
  in.mod_formant_amt = 0.0f;
  in.chromatic = true;
  return in;
}

NoteMask only(std::initializer_list<int> classes) {
  NoteMask m{};
  for (int c : classes) m[static_cast<std::size_t>(c)] = true;
  return m;
}

const NoteMask kCMajor = only({0, 2, 4, 5, 7, 9, 11});

// The oscillator's sine against the exact one over a fine grid of the cycle (quarter points
// included) and near the ends of each reduction, to its stated bound.
TEST(CorrectionState, OscillatorSineIsWithinItsBound) {
  double worst = 0.0;
  const auto check = [&](float x) {
    const double want = std::sin(2.0 * 3.14159265358979323846 * static_cast<double>(x));
    worst = std::fmax(worst, std::fabs(static_cast<double>(sin_cycle(x)) - want));
  };
  for (std::uint32_t i = 0; i < (1u << 20); ++i) check(static_cast<float>(i) / static_cast<float>(1u << 20));
  for (const float edge : {0.0f, 0.25f, 0.75f, 1.0f}) {
    float below = edge, above = edge;
    for (int k = 0; k < 64; ++k) {
      below = std::nextafter(below, 0.0f);
      above = std::nextafter(above, 1.0f);
      if (edge > 0.0f) check(below);
      if (edge < 1.0f) check(above);
    }
  }
  EXPECT_LT(worst, 2e-7);
  EXPECT_EQ(sin_cycle(0.0f), 0.0f);
  EXPECT_EQ(sin_cycle(0.5f), 0.0f);
  EXPECT_EQ(sin_cycle(0.25f), 1.0f);
  EXPECT_EQ(sin_cycle(0.75f), -1.0f);
}

TEST(CorrectionState, PullsTowardTheTarget) {
  struct Case {
    const char* what;
    float sung;  // MIDI note
    float speed, flex, amount;
    NoteMask mask;
    bool chromatic;
    float output_note;  // after the first voiced sample
  };
  const Case cases[] = {
      {"speed 100, flex 0: on target at once", 68.6f, 100.0f, 0.0f, 100.0f, {}, true, 69.0f},
      {"flex 100 keeps 0.3 sharp", 69.3f, 100.0f, 100.0f, 100.0f, kCMajor, false, 69.3f},
      {"flex 100 pulls 0.7 sharp to 0.5", 69.7f, 100.0f, 100.0f, 100.0f, kCMajor, false, 69.5f},
      {"flex 35 pulls 0.3 flat to 0.175", 68.7f, 100.0f, 35.0f, 100.0f, {}, true, 68.825f},
      {"amount 50 applies half", 69.4f, 100.0f, 0.0f, 50.0f, {}, true, 69.2f},
      {"amount 0 applies nothing", 69.4f, 100.0f, 0.0f, 0.0f, {}, true, 69.4f},
      {"halfway between two allowed notes goes down", 69.0f, 100.0f, 0.0f, 100.0f, only({8, 10}), false, 68.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CorrectionState state(kRate);
    CorrectionInput in = plain();
    in.retune_speed = c.speed;
    in.flex_tune = c.flex;
    in.correction_amount = c.amount;
    in.mask = c.mask;
    in.chromatic = c.chromatic;
    const CorrectionOutput out = state.update(true, test::hz_of(c.sung), in);
    EXPECT_NEAR(out.output_note, c.output_note, 2e-4f);
    EXPECT_NEAR(out.correction_ratio, std::exp2((c.output_note - c.sung) / 12.0f), 2e-5f);
    EXPECT_NEAR(out.shift_ratio, out.correction_ratio, 1e-6f);
    EXPECT_TRUE(out.note_active);
  }
}

TEST(CorrectionState, Speed45IsATimeConstantOf121Ms) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.retune_speed = 45.0f;
  const CorrectionOutput out = state.update(true, test::hz_of(69.5f - 0.1f), in);
  EXPECT_NEAR(out.time_constant_ms, 121.0f, 1e-4f);
  EXPECT_FLOAT_EQ(state.coefficient(), 1.0f - std::exp(-1.0f / 5808.0f));
  // The pull closes 1 - 1/e of the offset in 121 ms.
  CorrectionOutput o{};
  for (int i = 1; i < 5808; ++i) o = state.update(true, test::hz_of(69.4f), in);
  EXPECT_NEAR(o.output_note - 69.4f, -0.4f * (1.0f - std::exp(-1.0f)), 2e-3f);
}

TEST(CorrectionState, HumanizeSlowsHeldNotes) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.retune_speed = 45.0f;
  in.humanize = 100.0f;
  CorrectionOutput o{};
  for (int i = 0; i < 9600; ++i) o = state.update(true, 440.0f, in);
  EXPECT_NEAR(o.time_constant_ms, 121.0f * 4.0f, 1e-3f);  // 200 ms on the same target
}

TEST(CorrectionState, AmountChangeRescalesAHeldRatioAtOnce) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.correction_amount = 50.0f;
  (void)state.update(true, test::hz_of(69.4f), in);
  CorrectionOutput held = state.update(false, 0.0f, in);
  EXPECT_NEAR(held.correction_ratio, std::exp2(-0.2f / 12.0f), 1e-6f);
  in.correction_amount = 100.0f;
  held = state.update(false, 0.0f, in);
  EXPECT_NEAR(held.correction_ratio, std::exp2(-0.4f / 12.0f), 1e-6f);
  EXPECT_TRUE(held.note_active);
}

TEST(CorrectionState, HoldThenReleaseThenTheNoteEnds) {
  // Hold 90 ms = 4320 samples, release 20 ms = 960 samples at 48 kHz.
  CorrectionInput in = plain();
  in.note_transition = 200.0f;
  // A sung pitch 0.4 above A gives a ratio below 1 to hold.
  CorrectionState s2(kRate);
  (void)s2.update(true, test::hz_of(69.4f), in);
  const float ratio = s2.ratio();
  ASSERT_LT(ratio, 1.0f);
  CorrectionOutput o{};
  for (int i = 0; i < 4320; ++i) o = s2.update(false, 0.0f, in);
  EXPECT_EQ(o.correction_ratio, ratio);  // held
  EXPECT_TRUE(o.note_active);
  for (int i = 0; i < 480; ++i) o = s2.update(false, 0.0f, in);
  EXPECT_NEAR(o.correction_ratio, ratio + (1.0f - ratio) * 0.5f, 1e-6f);  // hold + 10 ms: halfway
  EXPECT_FALSE(o.note_active);
  for (int i = 0; i < 481; ++i) o = s2.update(false, 0.0f, in);
  EXPECT_EQ(o.correction_ratio, 1.0f);  // beyond hold + 20 ms the note has ended
  EXPECT_FALSE(s2.active());
  // The next voiced sample is an onset: its target is taken at once, without the glide.
  o = s2.update(true, test::hz_of(60.2f), in);
  EXPECT_NEAR(o.target_note, 60.0f, 1e-6f);
  EXPECT_NEAR(o.output_note, 60.0f, 2e-4f);
}

TEST(CorrectionState, ATargetChangeInsideANoteGlides) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.note_transition = 100.0f;  // 4800 samples
  (void)state.update(true, test::hz_of(69.1f), in);
  // A pitch near C5 (72) inside the note moves the target; the path starts at the old one.
  CorrectionOutput o = state.update(true, test::hz_of(71.8f), in);
  EXPECT_NEAR(o.target_note, 69.0f + 3.0f / 4800.0f, 1e-4f);
  for (int i = 1; i < 2400; ++i) o = state.update(true, test::hz_of(71.8f), in);
  EXPECT_NEAR(o.target_note, 70.5f, 1e-3f);
  for (int i = 0; i < 4800; ++i) o = state.update(true, test::hz_of(71.8f), in);
  EXPECT_NEAR(o.target_note, 72.0f, 1e-6f);
  // Stickiness: 71.45 is nearer to 71, but not by more than 0.2 semitones: it stays on 72.
  o = state.update(true, test::hz_of(71.45f), in);
  EXPECT_NEAR(o.output_note, 72.0f, 1e-3f);
}

TEST(CorrectionState, EmptyMaskCorrectsNothingWhileTransposeAndVibratoAct) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.chromatic = false;
  in.mask = {};
  in.transpose = 2;
  in.vibrato_depth = 1.0f;
  in.mod_pitch_amt = 100.0f;
  in.vibrato_delay = 0.0f;
  in.vibrato_rate = 5.0f;
  float lowest = 10.0f, highest = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    const CorrectionOutput o = state.update(true, test::hz_of(69.4f), in);
    ASSERT_EQ(o.correction_ratio, 1.0f);
    ASSERT_NEAR(o.output_note, 69.4f, 1e-4f);
    lowest = std::fmin(lowest, o.shift_ratio);
    highest = std::fmax(highest, o.shift_ratio);
  }
  // Two semitones up, with a vibrato of one semitone either way around it.
  EXPECT_NEAR(lowest, std::exp2(1.0f / 12.0f), 1e-4f);
  EXPECT_NEAR(highest, std::exp2(3.0f / 12.0f), 1e-4f);
}

TEST(CorrectionState, VibratoWaitsForItsDelayAndFadesIn) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.vibrato_depth = 1.0f;
  in.mod_pitch_amt = 100.0f;
  in.vibrato_delay = 100.0f;  // 4800 samples, then a 2400-sample fade
  in.vibrato_rate = 5.0f;
  float before = 0.0f, during = 0.0f, after = 0.0f;
  for (int i = 0; i < 24000; ++i) {
    const CorrectionOutput o = state.update(true, 440.0f, in);
    const float v = std::fabs(o.vibrato);
    if (i < 4800)
      before = std::fmax(before, v);
    else if (i < 4800 + 1200)
      during = std::fmax(during, v);
    else
      after = std::fmax(after, v);
  }
  EXPECT_EQ(before, 0.0f);
  EXPECT_LE(during, 0.5f + 1e-4f);
  EXPECT_NEAR(after, 1.0f, 1e-3f);
}

TEST(CorrectionState, AmplitudeAndFormantFollowTheOscillatorWithoutANote) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.mod_amplitude = 8.0f;
  in.mod_formant_amt = 50.0f;
  in.vibrato_rate = 5.6f;
  float gain_lo = 2.0f, gain_hi = 0.0f, formant_lo = 10.0f, formant_hi = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    const CorrectionOutput o = state.update(false, 0.0f, in);
    ASSERT_EQ(o.shift_ratio, 1.0f);
    gain_lo = std::fmin(gain_lo, o.amplitude_gain);
    gain_hi = std::fmax(gain_hi, o.amplitude_gain);
    formant_lo = std::fmin(formant_lo, o.formant_ratio);
    formant_hi = std::fmax(formant_hi, o.formant_ratio);
  }
  EXPECT_NEAR(gain_lo, 0.92f, 1e-4f);
  EXPECT_NEAR(gain_hi, 1.0f, 1e-4f);
  EXPECT_NEAR(formant_lo, std::exp2(-0.5f), 1e-3f);  // six semitones either way
  EXPECT_NEAR(formant_hi, std::exp2(0.5f), 1e-3f);
}

TEST(CorrectionState, FormantShiftAndItsClamp) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.formant = 50.0f;  // six semitones
  EXPECT_NEAR(state.update(false, 0.0f, in).formant_ratio, std::exp2(0.5f), 1e-6f);
  in.formant = 100.0f;
  in.mod_formant_amt = 100.0f;
  in.vibrato_rate = 20.0f;
  float highest = 0.0f;
  for (int i = 0; i < 4800; ++i) highest = std::fmax(highest, state.update(false, 0.0f, in).formant_ratio);
  EXPECT_NEAR(highest, 2.0f, 1e-5f);  // +12 plus modulation clamps to an octave
}

TEST(CorrectionState, ResetKeepsOnlyTheRatioCaches) {
  CorrectionState state(kRate);
  CorrectionInput in = plain();
  in.transpose = 5;
  (void)state.update(true, test::hz_of(69.4f), in);
  state.reset();
  EXPECT_FALSE(state.active());
  EXPECT_EQ(state.ratio(), 1.0f);
  const CorrectionOutput o = state.update(false, 0.0f, in);
  EXPECT_NEAR(o.shift_ratio, std::exp2(5.0f / 12.0f), 1e-6f);
}

}  // namespace
}  // namespace brimholt::tune
