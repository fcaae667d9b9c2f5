// The editor's pure pieces: the frame's pitch snapshot and detected scale, and the texts and
// marker of the detection and correction display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <optional>
#include <string>

#include "brim_tune/src/editor/pitch_display.h"
#include "brim_tune/src/editor/pitch_snapshot.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::tune {
namespace {

// Stands for a reading that does not exist. NaN is unequal even to itself, so the tests check for
// presence instead of comparing values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A display record holding these readouts.
struct Reading {
  // The cases fill these fields by position, so their order matters.
  float input_hz = 0.0f;
  float target_note = 0.0f;
  float predicted_hz = 0.0f;
  bool engaged = false;
};
// The display record is gone when this returns, so the snapshot has to carry its own values.
PitchSnapshot snapshot_of(const Reading& r) {
  auto d = std::make_shared<TuneDisplay>();
  d->input_hz = r.input_hz;
  d->target_note = r.target_note;
  d->predicted_hz = r.predicted_hz;
  d->engaged = r.engaged;
  return pitch_snapshot(*d);
}

// engaged gates the three pitches together; once it is on, each is judged by itself, so a missing
// input does not hide the target or the prediction.
TEST(PitchSnapshot, HidesPitchesThatAreNotThere) {
  struct Case {
    const char* what;
    Reading reading;
    // Whether each pitch is expected to be present in the snapshot.
    bool input, target, predicted;
  };
  // Absence takes several forms: 0 or NaN for the input, NaN for the target and -1 for the
  // prediction. Note 57 is 220 Hz, so the other readings are ordinary ones.
  const Case cases[] = {
      {"engaged off hides all three", {220, 57, 221, false}, false, false, false},
      {"engaged shows all three", {220, 57, 221, true}, true, true, true},
      {"input 0 hides only the input", {0, 57, 221, true}, false, true, true},
      {"input NaN hides only the input", {kNaN, 57, 221, true}, false, true, true},
      {"no target, no prediction", {220, kNaN, -1, true}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PitchSnapshot s = snapshot_of(c.reading);
    EXPECT_EQ(s.input_hz.has_value(), c.input);
    EXPECT_EQ(s.target_note.has_value(), c.target);
    EXPECT_EQ(s.predicted_hz.has_value(), c.predicted);
    EXPECT_EQ(s.engaged, c.reading.engaged);
  }
  // The remaining readouts must pass through unchanged. The two latency figures agree at 48 kHz:
  // 8048 / 48 is about 167.7 ms.
  auto d = std::make_shared<TuneDisplay>();
  d->input_hz = 220.0f;
  d->engaged = true;
  d->latency_samples = 8048;
  d->latency_ms = 167.7f;
  d->analysis_ms = 45.0f;
  d->periodicity = 0.5f;
  d->tracker_left = false;
  const PitchSnapshot s = pitch_snapshot(*d);
  // Comparing an optional with a plain value also fails when the optional is empty, so this checks
  // presence and value at once.
  EXPECT_EQ(s.input_hz, 220.0f);
  EXPECT_EQ(s.latency_samples, 8048u);
  EXPECT_EQ(s.latency_ms, 167.7f);
  EXPECT_EQ(s.analysis_ms, 45.0f);
  EXPECT_EQ(s.periodicity, 0.5f);
  EXPECT_FALSE(s.tracker_left);
}

TEST(DetectedScale, UsableResultsWithTheAnalysisOnOnly) {
  struct Case {
    // Unsigned, so that 0xFFFFFFFF can be written directly; the cast at the call turns it into -1,
    // the cell's value for no detection.
    std::uint32_t cell;
    bool detect;
    std::optional<std::pair<int, int>> expected;  // key, scale
  };
  // The upper 16 bits are the key and the lower 16 the scale: 0x000B0002 is 11 x 65536 + 2 =
  // 720898. Zero is a real result, C major, which is why no detection needs a value of its own.
  // 0x000BFFFF has a valid key but scale 65535, and is refused as a whole.
  const Case cases[] = {
      {0x000B0002u, true, std::pair{11, 2}},  // B harmonic minor
      {0x00090001u, true, std::pair{9, 1}},  {0x00000000u, true, std::pair{0, 0}},
      {0x000C0000u, true, std::nullopt},  // key 12
      {0x00000003u, true, std::nullopt},  // scale 3
      {0x000BFFFFu, true, std::nullopt},     {0xFFFFFFFFu, true, std::nullopt},
      {0x000B0002u, false, std::nullopt},    {0x00000000u, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<DetectedScale> d = detected_scale(static_cast<std::int32_t>(c.cell), c.detect);
    // Stops the test on a mismatch, because the comparison below dereferences expected.
    ASSERT_EQ(d.has_value(), c.expected.has_value()) << std::hex << c.cell;
    if (d) {
      EXPECT_EQ(std::pair(d->key, d->scale), *c.expected) << std::hex << c.cell;
    }
  }
}

// An engaged snapshot with an input pitch; prediction and target stay empty unless given.
PitchSnapshot voiced(float input, std::optional<float> predicted = std::nullopt,
                     std::optional<float> target = std::nullopt) {
  PitchSnapshot s;
  s.engaged = true;
  s.input_hz = input;
  s.predicted_hz = predicted;
  s.target_note = target;
  return s;
}

// The note name follows the input, not the prediction: 277.2 Hz reads C#4 although it is corrected
// to C4. The correction is 1200 x log2(predicted / input), so 430 to 440 Hz gives +39.8 cents.
// Without a prediction the input takes its place and the correction is 0.
TEST(PitchDisplayTexts, NoteInputCorrectionAndTargetPath) {
  struct Case {
    PitchSnapshot snapshot;
    const char* note;
    const char* input;
    const char* correction;
    // Empty when the snapshot has no target, in which case there is no target line.
    std::optional<std::string> target;
  };
  // Targets are fractional notes shown in Hz: 69.5 is 440 x 2^(0.5/12), about 452.9. An input of
  // 452 Hz is note 69.47, which rounds down to 69 and so is still named A4. Cents come from the
  // unrounded frequencies, not from the printed ones.
  const Case cases[] = {
      {voiced(440, 440), "A4", "Input 440.0 Hz  \u2192  predicted 440.0 Hz", "Correction +0.0 cents", std::nullopt},
      {voiced(430, 440), "A4", "Input 430.0 Hz  \u2192  predicted 440.0 Hz", "Correction +39.8 cents", std::nullopt},
      {voiced(430), "A4", "Input 430.0 Hz  \u2192  predicted 430.0 Hz", "Correction +0.0 cents", std::nullopt},
      {voiced(440, 440.0f * std::exp2(2.5f / 12.0f)), "A4", "Input 440.0 Hz  \u2192  predicted 508.4 Hz",
       "Correction +250.0 cents", std::nullopt},
      {voiced(261.63f), "C4", "Input 261.6 Hz  \u2192  predicted 261.6 Hz", "Correction +0.0 cents", std::nullopt},
      {voiced(55, 55, 33), "A1", "Input 55.0 Hz  \u2192  predicted 55.0 Hz", "Correction +0.0 cents",
       "Target path 55.0 Hz"},
      {voiced(1174.66f), "D6", "Input 1174.7 Hz  \u2192  predicted 1174.7 Hz", "Correction +0.0 cents", std::nullopt},
      {voiced(277.2f, 261.63f, 60), "C#4", "Input 277.2 Hz  \u2192  predicted 261.6 Hz", "Correction -100.1 cents",
       "Target path 261.6 Hz"},
      {voiced(452, 452, 69.5f), "A4", "Input 452.0 Hz  \u2192  predicted 452.0 Hz", "Correction +0.0 cents",
       "Target path 452.9 Hz"},
  };
  for (const Case& c : cases) {
    const std::optional<PitchTexts> t = pitch_texts(c.snapshot);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->note, c.note);
    EXPECT_EQ(t->input, c.input);
    EXPECT_EQ(t->correction, c.correction);
    EXPECT_EQ(t->target_path, c.target);
  }
}

// With no input pitch there are no texts, even if a target and a prediction exist. The replacement
// line then depends on engaged: on means a correction is being held.
TEST(PitchDisplayTexts, WithoutAnInputPitch) {
  PitchSnapshot holding;
  holding.engaged = true;
  holding.target_note = 69.0f;
  holding.predicted_hz = 440.0f;
  EXPECT_FALSE(pitch_texts(holding));
  EXPECT_EQ(no_pitch_text(holding), "Holding last correction");
  EXPECT_EQ(no_pitch_text(PitchSnapshot{}), "No stable monophonic pitch");
}

TEST(PitchDisplayTexts, NoteNumbers) {
  EXPECT_EQ(note_number(440.0f), 69);
  // The floor of 1 Hz keeps the logarithm finite, as log2(0) would be minus infinity.
  EXPECT_EQ(note_number(0.0f), note_number(1.0f)) << "at least 1 Hz";
  // A NaN cannot be rounded to an integer, so it gives 0, and infinity saturates at the largest
  // 32-bit value.
  EXPECT_EQ(note_number(kNaN), 0);
  EXPECT_EQ(note_number(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::max());
  // 8.6 Hz is about note 0.88, which rounds to 1. Note 60 is C4, so note 0 is C-1 and note 1 is
  // C#-1.
  EXPECT_EQ(note_text(8.6f), "C#-1") << "note 1";
}

// In this area the bar is 220 wide with its centre at 134, and one cent is one unit. The outer
// ticks lie 10 units inside the bar, at 34 and 234, so +250 cents stops at 234 and -1000 at 34.
TEST(CentsBar, MarkerPositionsStopAtTheOuterTicks) {
  const gui::Rect area = gui::Rect::from_ltrb(0.0f, 0.0f, 268.0f, 400.0f);
  const gui::Rect bar = cents_bar_rect(area);
  EXPECT_EQ(bar, gui::Rect::from_ltrb(24.0f, 288.0f, 244.0f, 370.0f));
  EXPECT_FLOAT_EQ(cents_bar_x(bar, 0.0f), 134.0f);
  EXPECT_FLOAT_EQ(cents_bar_x(bar, 39.8f), 134.0f + 39.8f);
  EXPECT_FLOAT_EQ(cents_bar_x(bar, 100.0f), 234.0f);
  EXPECT_FLOAT_EQ(cents_bar_x(bar, 250.0f), 234.0f);
  EXPECT_FLOAT_EQ(cents_bar_x(bar, -1000.0f), 34.0f);
}

// The display drawn headless in a 600 x 420 area.
struct DisplayRig {
  // The drawing callback reads this on each frame, so a test changes it and then calls run_frame
  // again.
  PitchSnapshot snapshot;
  // Written by the drawing callback, so it is meaningful only after the first run_frame.
  gui::Rect area;
  // The callback captures this, so a rig must stay where it was constructed; a copy would still
  // draw from the original.
  testing::GuiHarness harness{[this](gui::Ui& ui) {
                                ui.allocate_ui_with_layout({600.0f, 420.0f}, gui::Layout::top_down(gui::Align::Min),
                                                           [&](gui::Ui& cell) {
                                                             // Taken before pitch_display draws, because widgets
                                                             // placed in the cell use up its available space.
                                                             area = cell.available_rect();
                                                             pitch_display(cell, snapshot, kPrimary);
                                                           });
                              },
                              [](gui::Context& ctx) { core::install_theme(ctx, "tune"); }};
  // Passed in as the display's primary colour, which lets marker_x find the marker by it.
  static constexpr core::Color kPrimary = core::Color::from_rgb(200, 100, 50);

  // The marker is recognised as a circle in the primary colour with radius 8; the result is empty
  // when no such circle was drawn.
  std::optional<float> marker_x() const {
    for (const gui::PaintRecord& r : harness.find_shapes(gui::PaintRecord::Kind::Circle, kPrimary))
      if (r.radius == 8.0f) return r.rect.center().x;
    return std::nullopt;
  }
};

TEST(PitchDisplay, DrawsTheReadoutsAndTheMarker) {
  DisplayRig rig;
  // 2.5 semitones is +250 cents: the text must show the full amount while the marker stops at the
  // edge.
  rig.snapshot = voiced(440, 440.0f * std::exp2(2.5f / 12.0f), 69.5f);
  rig.harness.run_frame();
  for (const char* text : {"A4", "Correction +250.0 cents", "Target path 452.9 Hz", "-100", "-50", "+0", "+50", "+100",
                           "\u00b1100 ct correction view \u00b7 larger corrections clip at edges"})
    EXPECT_TRUE(rig.harness.text_record(text)) << text;
  const gui::Rect bar = cents_bar_rect(rig.area);
  const auto plus100 = rig.harness.text_record("+100");
  ASSERT_TRUE(plus100);
  // The label has to sit centred over the position the marker uses for the same value, or the
  // scale would misread.
  EXPECT_FLOAT_EQ(plus100->rect.center().x, cents_bar_x(bar, 100.0f));
  ASSERT_TRUE(rig.marker_x());
  EXPECT_FLOAT_EQ(*rig.marker_x(), cents_bar_x(bar, 100.0f)) << "the marker stops at the +100 tick";

  // A second frame on the same rig: with prediction equal to input the marker returns to the
  // middle, and the target line from the first frame must be gone.
  rig.snapshot = voiced(440, 440);
  rig.harness.run_frame();
  ASSERT_TRUE(rig.marker_x());
  EXPECT_FLOAT_EQ(*rig.marker_x(), bar.center().x);
  EXPECT_FALSE(rig.harness.find_text("Target path").size()) << "no target hides the line";
}

// engaged is set without any pitch, so the note name gives way to a dash and the bar with its
// marker and tick labels is left out. Clearing engaged changes the state line on the next frame.
TEST(PitchDisplay, WithoutAPitchOnlyTheDashAndTheState) {
  DisplayRig rig;
  rig.snapshot.engaged = true;
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("\u2014"));
  EXPECT_TRUE(rig.harness.text_record("Holding last correction"));
  EXPECT_FALSE(rig.marker_x()) << "no bar";
  EXPECT_FALSE(rig.harness.text_record("+0"));
  rig.snapshot.engaged = false;
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("No stable monophonic pitch"));
}

}  // namespace
}  // namespace brimholt::tune
