// Level-line drags: which line a press grabs, the values a drag reports, the frames that
// start and finish it, the state it keeps and the linear form's edit record.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "brimholt_core/src/extras/line_drag.h"
#include "framework/gui/context.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

using Result = std::optional<LineDragResult>;

// A lane from y = 50 to 350 (centre 200) with the guide pair of `level` dB at `scale` px per
// unit: 0 dB at scale 100 puts the lines at y = 100 and y = 300.
struct Lane {
  gui::Rect rect = gui::Rect::from_ltrb(0.0f, 50.0f, 400.0f, 350.0f);
  gui::Id id{"lane-guide"};
  float level_db = 0.0f;
  float scale = 100.0f;
  float range_min = -60.0f;
  float range_max = 6.0f;
  std::vector<Result> results;
  brimholt::testing::GuiHarness h{[this](gui::Ui& ui) {
    results.push_back(threshold_line_drag(ui, id, rect, level_db, scale, range_min, range_max));
  }};

  Lane() { h.run_frame(); }
  std::optional<LineDragState> state() { return read_line_drag_state(h.context().memory(), id); }
  // Presses at y, moves to `to_y` in two frames and releases there.
  void drag(float from_y, float to_y) { h.drag({200.0f, from_y}, {200.0f, to_y}, 2); }
};

const float k1_5dB = 20.0f * std::log10(1.5f);  // about 3.52 dB

TEST(ThresholdLineDrag, PressesAndDragsTable) {
  struct Case {
    const char* what;
    float from_y;
    float to_y;
    std::optional<float> value;  // none: the press starts nothing
  };
  const Case cases[] = {
      {"upper line up 50 px", 100.0f, 50.0f, k1_5dB},
      {"lower line down 50 px (mirrored sign)", 300.0f, 350.0f, k1_5dB},
      {"grab 3 px below the lower line keeps the offset", 303.0f, 353.0f, k1_5dB},
      {"upper line down 20 px", 100.0f, 120.0f, 20.0f * std::log10(0.8f)},
      {"upper line across the centre falls to the range minimum", 100.0f, 260.0f, -60.0f},
      {"lower line across the centre falls to the range minimum", 300.0f, 140.0f, -60.0f},
      {"above the range maximum is clamped", 100.0f, 0.0f, 6.0f},
      {"a press 7 px away starts nothing", 107.0f, 57.0f, std::nullopt},
      {"a press 7 px outside the lower line starts nothing", 307.0f, 340.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lane lane;
    lane.drag(c.from_y, c.to_y);
    // Frames: idle, press, two moves, release.
    ASSERT_EQ(lane.results.size(), 5u);
    if (!c.value) {
      for (const Result& r : lane.results) EXPECT_FALSE(r.has_value());
      EXPECT_FALSE(lane.state());
      continue;
    }
    ASSERT_TRUE(lane.results[1]);
    EXPECT_TRUE(lane.results[1]->started);
    EXPECT_FALSE(lane.results[1]->finished);
    for (int i = 2; i <= 3; ++i) {
      ASSERT_TRUE(lane.results[i]);
      EXPECT_TRUE(lane.results[i]->has_value);
      EXPECT_FALSE(lane.results[i]->started || lane.results[i]->finished);
    }
    const Result& last = lane.results[4];
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->finished && last->has_value && !last->started);
    EXPECT_NEAR(last->value, *c.value, 1e-4f);
    EXPECT_FALSE(lane.state()) << "the state is gone after the release";
  }
}

TEST(ThresholdLineDrag, APressBelowTheCentreGrabsTheLowerLineWithItsOffset) {
  Lane lane;
  lane.h.press({200.0f, 303.0f});
  lane.h.run_frame();
  const auto state = lane.state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->mapping, LineMapping::mirrored(200.0f, 100.0f, -1.0f));
  EXPECT_FLOAT_EQ(state->grab, 3.0f);
  // The cursor shows near a line and not elsewhere in the band.
  lane.h.release({200.0f, 303.0f});
  lane.h.run_frame();
  lane.h.move_to({200.0f, 104.0f});
  lane.h.run_frames(2);
  EXPECT_EQ(lane.h.last_output().cursor, gui::CursorShape::ResizeVertical);
  lane.h.move_to({200.0f, 120.0f});
  lane.h.run_frames(2);
  EXPECT_EQ(lane.h.last_output().cursor, gui::CursorShape::Default);
}

TEST(ThresholdLineDrag, AClickWithoutMotionStartsThenFinishesAtTheSameLevel) {
  Lane lane;
  lane.h.click({200.0f, 100.0f});
  ASSERT_EQ(lane.results.size(), 3u);
  ASSERT_TRUE(lane.results[1]);
  EXPECT_TRUE(lane.results[1]->started);
  EXPECT_FALSE(lane.results[1]->finished);
  ASSERT_TRUE(lane.results[2]);
  EXPECT_TRUE(lane.results[2]->finished);
  EXPECT_FALSE(lane.results[2]->started);
  EXPECT_TRUE(lane.results[2]->has_value);
  EXPECT_NEAR(lane.results[2]->value, 0.0f, 1e-5f);
  lane.h.run_frame();
  EXPECT_FALSE(lane.results.back()) << "nothing is reported once the drag is over";
}

TEST(ThresholdLineDrag, TheScaleOfTheDragStartHoldsWhileTheCallerChangesIt) {
  Lane lane;
  lane.h.press({200.0f, 100.0f});
  lane.h.run_frame();
  lane.scale = 200.0f;  // a view that rescales as the level changes
  lane.h.move_to({200.0f, 50.0f});
  lane.h.run_frame();
  ASSERT_TRUE(lane.state());
  EXPECT_FLOAT_EQ(lane.state()->mapping.b, 100.0f);
  ASSERT_TRUE(lane.results.back());
  EXPECT_NEAR(lane.results.back()->value, k1_5dB, 1e-4f);
  lane.h.release({200.0f, 50.0f});
  lane.h.run_frame();
  EXPECT_FALSE(line_drag_active(lane.h.context().memory(), lane.id));
}

TEST(ThresholdLineDrag, TwoGuidesOfOneLaneKeepSeparateStates) {
  const gui::Rect rect = gui::Rect::from_ltrb(0.0f, 50.0f, 400.0f, 350.0f);
  const gui::Id a("guide-a");
  const gui::Id b("guide-b");
  std::vector<Result> ra, rb;
  brimholt::testing::GuiHarness h([&](gui::Ui& ui) {
    ra.push_back(threshold_line_drag(ui, a, rect, 0.0f, 100.0f, -60.0f, 6.0f));   // lines at 100 and 300
    rb.push_back(threshold_line_drag(ui, b, rect, -6.0f, 100.0f, -60.0f, 6.0f));  // lines near 149.9 and 250.1
  });
  h.run_frame();
  const auto& memory = h.context().memory();
  const float b_upper = 200.0f - 100.0f * std::pow(10.0f, -6.0f / 20.0f);
  h.press({200.0f, b_upper});
  h.run_frame();
  EXPECT_TRUE(line_drag_active(memory, b));
  EXPECT_FALSE(line_drag_active(memory, a));
  EXPECT_FALSE(ra.back());
  ASSERT_TRUE(rb.back());
  EXPECT_TRUE(rb.back()->started);
  h.release({200.0f, b_upper});
  h.run_frame();
  h.press({200.0f, 100.0f});
  h.run_frame();
  EXPECT_TRUE(line_drag_active(memory, a));
  EXPECT_FALSE(line_drag_active(memory, b));
  EXPECT_FALSE(rb.back());
}

TEST(ThresholdLineDrag, NaNLevelAndZeroScale) {
  {
    Lane lane;  // a NaN level: the band is the whole lane, but no line can be grabbed
    lane.level_db = std::numeric_limits<float>::quiet_NaN();
    lane.drag(200.0f, 150.0f);
    lane.drag(100.0f, 60.0f);
    for (const Result& r : lane.results) EXPECT_FALSE(r.has_value());
  }
  {
    Lane lane;  // zero scale: both lines on the centre; above it is the top, below the floor
    lane.scale = 0.0f;
    lane.h.press({200.0f, 200.0f});
    lane.h.run_frame();
    ASSERT_TRUE(lane.results.back());
    EXPECT_TRUE(lane.results.back()->started);
    lane.h.move_to({200.0f, 150.0f});
    lane.h.run_frame();
    ASSERT_TRUE(lane.results.back());
    EXPECT_EQ(lane.results.back()->value, 6.0f);
    lane.h.move_to({200.0f, 250.0f});
    lane.h.run_frame();
    ASSERT_TRUE(lane.results.back());
    EXPECT_EQ(lane.results.back()->value, -60.0f);
  }
}

TEST(ThresholdLineDragDeathTest, AnEmptyRangeStopsTheProgramAtTheFirstValue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Lane lane;
        lane.range_min = 6.0f;
        lane.range_max = -60.0f;
        lane.h.press({200.0f, 100.0f});
        lane.h.run_frame();
      },
      "line drag: range");
}

TEST(MappingDrag, LinearScaleEditRecords) {
  // A plot 200 px high showing 0 at the bottom and 100 at the top; the line stands at 50.
  const gui::Rect rect = gui::Rect::from_ltrb(0.0f, 0.0f, 400.0f, 200.0f);
  float allowed_max = 100.0f;
  std::vector<LineEdit> edits;
  brimholt::testing::GuiHarness h([&](gui::Ui& ui) {
    edits.push_back(mapping_drag(ui, gui::Id("history-threshold"), rect, 100.0f, 0.0f, 100.0f, 0.0f, allowed_max));
  });
  h.run_frame();
  EXPECT_EQ(edits.back(), (LineEdit{LineEdit::kNoInteraction, 0.0f, false, false}));
  EXPECT_FALSE(edits.back().has_value());

  h.drag({200.0f, 100.0f}, {200.0f, 50.0f}, 2);
  ASSERT_EQ(edits.size(), 5u);
  EXPECT_EQ(edits[1].tag, LineEdit::kHasValue);
  EXPECT_TRUE(edits[1].began);
  EXPECT_NEAR(edits[1].value, 50.0f, 1e-4f);
  EXPECT_EQ(edits[4].tag & LineEdit::kHasValue, LineEdit::kHasValue);
  EXPECT_TRUE(edits[4].ended);
  EXPECT_FALSE(edits[4].began);
  EXPECT_NEAR(edits[4].value, 75.0f, 1e-4f);

  allowed_max = 80.0f;
  h.drag({200.0f, 100.0f}, {200.0f, 0.0f}, 2);
  EXPECT_EQ(edits.back().value, 80.0f) << "limited to the allowed range";
  h.drag({200.0f, 120.0f}, {200.0f, 10.0f}, 2);  // 20 px from the line: no grab
  EXPECT_EQ(edits.back().tag, LineEdit::kNoInteraction);
}

TEST(MappingDrag, ConversionFromADragResult) {
  EXPECT_EQ(to_line_edit(std::nullopt), (LineEdit{2, 0.0f, false, false}));
  EXPECT_EQ(to_line_edit(LineDragResult{true, -3.0f, true, false}), (LineEdit{1, -3.0f, true, false}));
  EXPECT_EQ(to_line_edit(LineDragResult{false, 0.0f, false, true}), (LineEdit{0, 0.0f, false, true}));
}

}  // namespace
}  // namespace brimholt::core
