// The compressors' history view, driven headless: its texts and lane scales, the guides of
// each member's parameter, a guide drag as one gesture with the lane's scale frozen under it.
#include "brimholt_bx4/src/shared/compressor_history_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/testing/gui_harness.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::bx4 {
namespace {

using testing::RecordingGuiContext;

// Draws the compressors' history view headless and checks what was painted and what parameter
// edits came back. A fixture owns the record ring, two parameters and a recorder behind the
// setter, and its harness redraws the view on request. Tests set a parameter or push records, run
// frames, then look up texts, lines and paths in the paint output. Drags go the other way: pointer
// events move a guide, the setter changes the parameter and the recorder keeps the gesture.
// Positions are derived from the plot rectangle, which a frame has to fill in first.
class GuideParams : public plugin::Params {
 public:
  plugin::FloatParam threshold{"Threshold", 0.0f, plugin::FloatRange::linear(-20.0f, 20.0f)};
  plugin::FloatParam peak_reduction{"Peak Reduction", 0.0f, plugin::FloatRange::linear(0.0f, 1.0f)};
  std::vector<plugin::ParamEntry> param_map() override {
    return {{"threshold", &threshold, ""}, {"peak_reduction", &peak_reduction, ""}};
  }
};

// Member order matters, since members are built top to bottom: the recorder needs the parameters
// and the setter needs the recorder. The harness callback captures this, so a fixture must stay
// where it was built.
struct ViewFixture {
  explicit ViewFixture(Compressor which = Compressor::Bus, float rate = 48000.0f) : member(which) {
    history->set_sample_rate(rate);
  }
  Compressor member;
  std::shared_ptr<SignalHistory> history = std::make_shared<SignalHistory>();
  GuideParams params;
  RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  const plugin::FloatParam& guide() const {
    return member == Compressor::Optical ? params.peak_reduction : params.threshold;
  }
  // Written by the draw callback, so centre(), half() and drag coordinates mean something only
  // after a frame has run.
  gui::Rect plot;
  testing::GuiHarness h{
      [this](gui::Ui& ui) { plot = compressor_history_view(ui, *history, member, guide(), setter).rect; },
      {},
      testing::HarnessOptions{.width = 1000.0f, .height = 420.0f}};

  // The y of the amber guide lines, top to bottom.
  std::vector<float> guide_ys() const {
    // Sorting makes the result independent of paint order: [0] and [1] are the left lane's upper
    // and lower guides, as that lane lies on top. The stroke width singles out the guides among
    // lines of the same colour.
    std::vector<float> ys;
    for (const auto& r : h.find_shapes(gui::PaintRecord::Kind::Line, kHistoryGuideColor))
      if (r.stroke.width == 0.8f) ys.push_back(r.points[0].y);
    std::sort(ys.begin(), ys.end());
    return ys;
  }
  // The left lane's centre and half height.
  float centre() const {
    // The lane runs from 15 px below the plot's top to 0.37 of its height. For a plot 400 px high
    // that is 15 to 148, so the centre is at 81.5 and the half height is 66.5.
    const float top = plot.top() + 15.0f, bottom = plot.top() + 0.37f * plot.height();
    return (top + bottom) / 2.0f;
  }
  float half() const { return (0.37f * plot.height() - 15.0f) / 2.0f; }
};

TEST(CompressorHistoryView, TextsAndLaneScales) {
  struct Case {
    float threshold_db;
    const char* scale_text;
    float guide_fraction;  // guide distance from the centre in half heights
  };
  // The lane's scale leaves 10 % above the threshold's amplitude but does not go below 1.00. At 0
  // dB the amplitude is 1.0 and the scale 1.10; at 20 dB they are 10 and 11.00; at -20 dB the
  // amplitude 0.1 leaves the scale at 1.00.
  const Case cases[] = {{-20.0f, "L \u00b7 \u00b11.00 FS", 0.1f},
                        {0.0f, "L \u00b7 \u00b11.10 FS", 1.0f / 1.1f},
                        {20.0f, "L \u00b7 \u00b111.00 FS", 10.0f / 11.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold_db);
    ViewFixture f;
    f.params.threshold.set_plain_value(c.threshold_db);
    f.h.run_frames(2);
    EXPECT_TRUE(f.h.find_drawn_text("L / R independent \u00b7 42.7 ms \u00b7 signed linear amplitude"));
    EXPECT_TRUE(f.h.find_drawn_text("Detector threshold"));
    EXPECT_TRUE(f.h.text_record(c.scale_text)) << c.scale_text;
    EXPECT_FALSE(f.h.find_text("GAIN REDUCTION").empty());
    const std::vector<float> ys = f.guide_ys();
    ASSERT_EQ(ys.size(), 4u);  // two per lane
    EXPECT_NEAR(ys[0], f.centre() - c.guide_fraction * f.half(), 0.01f);
    EXPECT_NEAR(ys[1], f.centre() + c.guide_fraction * f.half(), 0.01f);
  }
}

TEST(CompressorHistoryView, WindowLengthFollowsTheRingRate) {
  // The window is the snapshot's 2048 records over the rate: 2048 / 48000 is 42.67 ms.
  EXPECT_NEAR(history_window_ms(44100.0f), 46.44f, 0.01f);
  EXPECT_NEAR(history_window_ms(48000.0f), 42.67f, 0.01f);
}

TEST(CompressorHistoryView, DragIsOneGestureWithTheScaleFrozen) {
  ViewFixture f;
  f.params.threshold.set_plain_value(0.0f);
  f.h.run_frames(2);
  const float upper = f.guide_ys()[0];
  const float x = f.plot.center().x;
  // Drag the upper left guide up towards the lane's top: the level rises above 0 dB, so an
  // unfrozen scale would widen; while the drag lasts it stays at the start's 1.10.
  f.h.press({x, upper});
  f.h.run_frame();
  for (int i = 1; i <= 4; ++i) {
    // Four moves of 6 px, with a frame after each, so the label is checked at every intermediate
    // threshold and not just at the end.
    f.h.move_to({x, upper - 6.0f * static_cast<float>(i)});
    f.h.run_frame();
    EXPECT_TRUE(f.h.text_record("L \u00b7 \u00b11.10 FS")) << "frozen during the drag, step " << i;
  }
  EXPECT_GT(f.params.threshold.value(), 0.0f);
  f.h.release({x, upper - 24.0f});
  f.h.run_frames(2);
  EXPECT_FALSE(f.h.text_record("L \u00b7 \u00b11.10 FS")) << "the scale follows the new threshold after release";
  std::string why;
  EXPECT_TRUE(f.recorder.gestures_well_formed(&why)) << why;
  const auto events = f.recorder.events_for("threshold");
  // At least a begin, one value and an end; stopping here on failure also keeps front() and back()
  // off an empty list.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, RecordingGuiContext::Event::Kind::Begin);
  EXPECT_EQ(events.back().kind, RecordingGuiContext::Event::Kind::End);
  // One begin for the whole drag, so that a host can take the four moves as a single edit.
  EXPECT_EQ(std::count_if(events.begin(), events.end(),
                          [](const auto& e) { return e.kind == RecordingGuiContext::Event::Kind::Begin; }),
            1);
}

TEST(CompressorHistoryView, OpticalMemberEditsPeakReduction) {
  ViewFixture f(Compressor::Optical);
  f.params.peak_reduction.set_plain_value(0.5f);
  f.h.run_frames(2);
  // Peak reduction maps linearly to a level of -50 dB times the value, so 0.5 gives -25 dB and 0.2
  // gives -10 dB.
  EXPECT_FLOAT_EQ(history_guide_level_db(Compressor::Optical, 0.5f), -25.0f);
  const std::vector<float> ys = f.guide_ys();
  ASSERT_EQ(ys.size(), 4u);
  const float amplitude = std::pow(10.0f, -25.0f / 20.0f);
  EXPECT_NEAR(ys[0], f.centre() - amplitude * f.half(), 0.01f);  // scale 1.0: full scale at the edge
  EXPECT_FALSE(f.h.find_drawn_text("L / R independent")) << "no caption in this member";
  // Drag the upper guide to the line of -10 dBFS.
  const float x = f.plot.center().x;
  // This position assumes a scale of 1.0, which holds along the whole drag: -10 dB is an amplitude
  // of 0.316, and 1.1 times that is still below 1.
  const float target = f.centre() - std::pow(10.0f, -10.0f / 20.0f) * f.half();
  f.h.drag({x, ys[0]}, {x, target}, 4);
  f.h.run_frames(2);
  EXPECT_NEAR(f.params.peak_reduction.value(), 0.2f, 0.002f);
  EXPECT_FLOAT_EQ(history_guide_plain(Compressor::Optical, -10.0f), 0.2f);
}

TEST(CompressorHistoryView, DetailedMemberTexts) {
  ViewFixture f(Compressor::Detailed, 44100.0f);
  f.params.threshold.set_plain_value(-12.0f);
  f.h.run_frames(2);
  EXPECT_TRUE(f.h.find_drawn_text("L / R \u00b7 46.4 ms \u00b7 signed linear amplitude"));
  EXPECT_TRUE(f.h.find_drawn_text("Threshold -12.0 dBFS \u00b7 drag amber guides"));
}

TEST(CompressorHistoryView, GainTraceShowsTheRecords) {
  ViewFixture f;
  // Exactly one snapshot's worth of records, so no empty record with gain 1 stands in front and
  // points[100] belongs to a pushed one.
  for (int i = 0; i < 2048; ++i) f.history->push({0.5f, -0.5f, 0.25f, -0.25f, 0.1f});
  f.h.run_frames(2);
  std::vector<gui::PaintRecord> traces;
  // The trace shares the guides' colour, so the shape kind and the 1.8 stroke tell it apart.
  for (const auto& r : f.h.find_shapes(gui::PaintRecord::Kind::Path, kHistoryGuideColor))
    if (r.stroke.width == 1.8f) traces.push_back(r);
  ASSERT_EQ(traces.size(), 1u);
  ASSERT_EQ(traces[0].points.size(), 2048u);
  // 20 dB of reduction: halfway down the gain lane, on its third grid line.
  const float top = f.plot.top() + 0.875f * f.plot.height();
  const float bottom = f.plot.bottom() - 4.0f;
  EXPECT_NEAR(traces[0].points[100].y, top + 1.0f + 0.5f * (bottom - top - 2.0f), 0.01f);
}

}  // namespace
}  // namespace brimholt::bx4
