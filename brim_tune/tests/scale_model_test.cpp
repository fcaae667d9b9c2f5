// The scale model: the masks of keys and scales, which source the engine's effective mask
// comes from, and the key analysis that fills the shared detected-scale cell.
#include "brim_tune/src/dsp/engine/scale_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brim_tune/src/dsp/engine/tune_engine.h"

namespace brimholt::tune {
namespace {

// "C D E" style list of the allowed pitch classes.
std::string names(const NoteMask& mask) {
  // Index 0 is C and black keys are written as sharps only, so the B flat of D minor appears as
  // A#. Expected strings must use the same spelling.
  static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  std::string out;
  // Walks up from C, not from the key, so A minor and C major give the same string.
  for (std::size_t n = 0; n < 12; ++n) {
    if (!mask[n]) continue;
    if (!out.empty()) out += ' ';
    out += kNames[n];
  }
  return out;
}

// For B major the steps 0 2 4 5 7 9 11 counted from 11 give the classes 11 1 3 4 6 8 10, listed
// from C as C# D# E F# G# A# B. Key -3 must wrap to 9, which the plain % of C++ would not do.
TEST(ScaleMask, RotatesThePatternToTheKey) {
  struct Case {
    std::int32_t key, scale;
    const char* allowed;
  };
  const Case cases[] = {
      {0, 0, "C D E F G A B"},       {9, 1, "C D E F G A B"},  // A minor
      {11, 0, "C# D# E F# G# A# B"},                           // B major
      {2, 2, "C# D E F G A A#"},                               // D harmonic minor
      {-3, 1, "C D E F G A B"},                                // keys are taken modulo 12
      {9, 7, "C D E F G# A B"},                                // scales are clamped: 7 reads as A harmonic minor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " scale " << c.scale);
    EXPECT_EQ(names(scale_mask(c.key, c.scale)), c.allowed);
  }
}

// Usable means a key from 0 to 11 and a scale from 0 to 2. The refused values are no result (-1),
// key 12, scale 3 and another negative number.
TEST(ScaleResult, DecodesOnlyUsableValues) {
  EXPECT_EQ(ScaleResult::encode({2, 1}), 131073);
  const auto d = ScaleResult::decode(131073);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->key, 2);
  EXPECT_EQ(d->scale, 1);
  EXPECT_FALSE(ScaleResult::decode(-1));
  EXPECT_FALSE(ScaleResult::decode(12 * 65536));
  EXPECT_FALSE(ScaleResult::decode(3));
  EXPECT_FALSE(ScaleResult::decode(-2));
}

// The engine shares both cells with the test, which can therefore play the editor by writing to
// result. The cells are declared first because members are built in order and the engine takes
// them in its initializer.
struct EngineFixture : ::testing::Test {
  std::shared_ptr<TuneDisplay> display = std::make_shared<TuneDisplay>();
  std::shared_ptr<ScaleResult> result = std::make_shared<ScaleResult>();
  TuneEngine engine{48000.0f, display, result};
};

using EffectiveMaskTest = EngineFixture;

TEST_F(EffectiveMaskTest, PicksItsSource) {
  struct Case {
    const char* what;
    bool chromatic, use_scale, scale_detect;
    std::int32_t detected;
    bool chromatic_out;
    const char* allowed;
  };
  // The rows fix the order of precedence: a usable detected scale with detect on, then chromatic,
  // then key / scale, then the custom notes. Chromatic only sets the flag; the mask beside it
  // still holds the custom notes.
  const Case cases[] = {
      {"custom notes", false, false, false, -1, false, "C D E G A"},
      {"chromatic", true, false, false, -1, true, "C D E G A"},
      {"key / scale (A minor)", false, true, false, -1, false, "C D E F G A B"},
      {"chromatic wins over key / scale", true, true, false, -1, true, "C D E G A"},
      {"detected G major over chromatic", true, true, true, 7 * 65536, false, "C D E F# G A B"},
      {"detected but detect off", false, true, false, 7 * 65536, false, "C D E F G A B"},
      {"key 12 falls back", false, true, true, 12 * 65536, false, "C D E F G A B"},
      {"scale 3 falls back", false, true, true, 3, false, "C D E F G A B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TuneSettings s;
    s.notes = {true, false, true, false, true, false, false, true, false, true, false, false};  // C D E G A
    s.key = 9;
    s.scale = 1;
    s.chromatic = c.chromatic;
    s.use_scale = c.use_scale;
    s.scale_detect = c.scale_detect;
    result->store(c.detected);
    const EffectiveMask m = engine.effective_mask(s);
    EXPECT_EQ(m.chromatic, c.chromatic_out);
    EXPECT_EQ(names(m.mask), c.allowed);
  }
}

TEST_F(EffectiveMaskTest, NoticesAChangedCellAtOnce) {
  TuneSettings s;
  s.chromatic = true;
  s.scale_detect = true;
  EXPECT_TRUE(engine.effective_mask(s).chromatic);
  // No tick or estimate runs between the two calls, so the second must read the cell itself and
  // not reuse the answer of the first.
  result->store(ScaleResult::encode({2, 1}));  // the editor picks D minor
  const EffectiveMask m = engine.effective_mask(s);
  EXPECT_FALSE(m.chromatic);
  EXPECT_EQ(names(m.mask), "C D E F G A A#");
}

using KeyAnalysis = EngineFixture;

PitchEstimate voiced(float hz) { return {VoiceState::Voiced, hz}; }

// Feeds estimates straight to the analysis, past the detector. The 431 unvoiced ones in between
// would reach the threshold about halfway if they counted. C, E and G also belong to F and G
// major, and the analysis must still settle on C major.
TEST_F(KeyAnalysis, CEAndGGiveCMajorAtThe432ndVoicedEstimate) {
  const float notes[] = {261.63f, 329.63f, 392.0f};  // C4 E4 G4
  for (int i = 0; i < 431; ++i) {
    engine.analyze_scale(true, voiced(notes[i % 3]));
    engine.analyze_scale(true, {VoiceState::Unvoiced, 0.0f});  // unvoiced estimates add nothing
  }
  EXPECT_EQ(result->load(), ScaleResult::kNone);
  engine.analyze_scale(true, voiced(notes[431 % 3]));
  EXPECT_EQ(result->load(), ScaleResult::encode({0, 0}));
  // A result stops the analysis.
  for (int i = 0; i < 1000; ++i) engine.analyze_scale(true, voiced(277.18f));
  EXPECT_EQ(result->load(), ScaleResult::encode({0, 0}));
}

// 440 Hz adds the full 512 to A, and a note 50 cents higher adds 256, in total 768. It lies midway
// between A and A#, so the sum of both bins is checked and rounding to either side does not
// matter.
TEST_F(KeyAnalysis, AQuarterToneOffCountsHalf) {
  engine.analyze_scale(true, voiced(440.0f));
  engine.analyze_scale(true, voiced(440.0f * std::exp2(0.5f / 12.0f)));  // A + 50 cents
  EXPECT_FLOAT_EQ(engine.histogram()[9] + engine.histogram()[10], 512.0f * 1.5f);
}

TEST_F(KeyAnalysis, ClearingTheResultResumesOnTheHistogram) {
  for (int i = 0; i < 432; ++i) engine.analyze_scale(true, voiced(440.0f));
  ASSERT_NE(result->load(), ScaleResult::kNone);
  // Clears the cell but not the histogram, which already holds 432 estimates; starting over would
  // take another 432.
  result->clear();  // the editor's clear: the next voiced estimate already gives a result
  engine.analyze_scale(true, voiced(440.0f));
  EXPECT_NE(result->load(), ScaleResult::kNone);
}

TEST_F(KeyAnalysis, DetectOffForgetsAtTheNextEstimateAlsoInSilence) {
  for (int i = 0; i < 432; ++i) engine.analyze_scale(true, voiced(440.0f));
  ASSERT_NE(result->load(), ScaleResult::kNone);
  TuneSettings s;
  s.scale_detect = false;
  const std::uint64_t hop = engine.detector().hop();
  // Runs hop - 1 ticks. The detector has seen no samples yet, as the estimates above went past it,
  // so its first estimate comes with the tick after this loop.
  for (std::uint64_t i = 0; i + 1 < hop; ++i) (void)engine.tick({0.0f, 0.0f}, s);
  EXPECT_NE(result->load(), ScaleResult::kNone);  // no estimate yet
  (void)engine.tick({0.0f, 0.0f}, s);
  EXPECT_EQ(result->load(), ScaleResult::kNone);
  EXPECT_EQ(engine.histogram()[9], 0.0f);
}

// Unlike the test before, this result was written from outside and not found by the engine's own
// analysis, so the five estimates with detect off must leave it alone.
TEST_F(KeyAnalysis, ARestoredResultStaysWithDetectOffAndIsUsedWhenItGoesOn) {
  result->store(ScaleResult::encode({2, 1}));  // restored D minor
  TuneSettings s;
  s.scale_detect = false;
  for (std::uint64_t i = 0; i < 5 * engine.detector().hop(); ++i) (void)engine.tick({0.0f, 0.0f}, s);
  EXPECT_EQ(result->load(), ScaleResult::encode({2, 1}));
  s.scale_detect = true;
  const EffectiveMask m = engine.effective_mask(s);
  EXPECT_FALSE(m.chromatic);
  EXPECT_EQ(names(m.mask), "C D E F G A A#");
  // More than the 432 voiced estimates a result needs, so an analysis that was running would have
  // overwritten D minor by now.
  for (int i = 0; i < 500; ++i) engine.analyze_scale(true, voiced(440.0f));
  EXPECT_EQ(result->load(), ScaleResult::encode({2, 1}));  // no new analysis
}

}  // namespace
}  // namespace brimholt::tune
