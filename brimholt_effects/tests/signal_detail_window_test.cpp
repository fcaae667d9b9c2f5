// The signal-detail view driven headless: where lane samples are drawn (oldest at the left,
// newest at the right, non-finite ones at the centre), the plot heights, the tooltip, the
// display threshold's lines, caption and drag gesture, and the detector window's lanes and
// open flag.
#include "brimholt_effects/src/lib/signal_detail_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_effects/tests/effects_test_support.h"

namespace brimholt::effects {
namespace {

using testing::RecordingGuiContext;
using Kind = RecordingGuiContext::Event::Kind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The threshold lines, their caption and the fourth detector lane share this colour, so a search
// by colour alone cannot tell them apart.
constexpr gui::Color32 kAmber = gui::Color32::from_rgb(0xf2, 0xc7, 0x6f);
constexpr std::string_view kWindowTitle = "Signal detail / detector & envelope lanes";
// Drawn only while the detector window is open, so its presence in the drawn text serves as the
// tests' open flag.
constexpr std::string_view kWindowNote =
    "Diagnostic lanes use the units in their labels; detectors and envelopes are not audio differences.";

// A parameter set with one entry. Its id, "threshold", is what the recorded gesture events carry,
// and its default of 0 dB puts the lines at full scale in tests that set no level.
class ThresholdParams : public plugin::Params {
 public:
  plugin::FloatParam threshold{"Threshold", 0.0f, plugin::FloatRange::linear(-60.0f, 0.0f)};
  std::vector<plugin::ParamEntry> param_map() override { return {{"threshold", &threshold, ""}}; }
};

// Holds all that one view needs and draws it through the harness. Members initialise in
// declaration order: the recorder needs params, the setter needs the recorder, and h comes last
// because its callback reads the members above it. That callback captures this, so a fixture must
// stay where it was built.
struct ViewFixture {
  // Passing false leaves the threshold pointer null, which is how the view is told that there is
  // no threshold. The default height gives channel plots 120 high, so full scale lies 0.45 * 120 =
  // 54 from the centre.
  explicit ViewFixture(bool with_threshold = true, float height = 352.0f)
      : threshold(with_threshold ? &params.threshold : nullptr), height_pt(height) {}

  std::shared_ptr<SignalLanes> lanes = std::make_shared<SignalLanes>();
  ThresholdParams params;
  RecordingGuiContext recorder{params};
  plugin::ParamSetter setter{recorder};
  const plugin::FloatParam* threshold;
  float height_pt;
  // The number of labels decides how many detector lanes are drawn: four here, although
  // push_detectors takes six values.
  std::vector<std::string_view> labels{"Detector", "Gain", "Envelope", "Key"};
  testing::GuiHarness h = test::themed_harness(
      [this](gui::Ui& ui) { signal_detail_window(*lanes, ui, labels, threshold, setter, height_pt); });

  // In drawing order: channel L, channel R, then the detector window's plot when that window is
  // open.
  std::vector<gui::Rect> wells() { return test::plot_wells(h); }
  // Lane polylines (1.5 px, open) drawn inside `well`, in drawing order.
  std::vector<gui::PaintRecord> lanes_in(gui::Rect well) {
    std::vector<gui::PaintRecord> out;
    // Only the first vertex is tested against the well. A lane starts right on the left edge, so
    // the well is widened by half a unit to keep rounding from dropping it.
    for (const gui::PaintRecord& r : h.paint_log())
      if (r.kind == gui::PaintRecord::Kind::Path && !r.closed && r.stroke.width == 1.5f && !r.points.empty() &&
          well.expand(0.5f).contains(r.points.front()))
        out.push_back(r);
    return out;
  }
  // Threshold lines (1 px amber segments) inside `well`.
  std::vector<gui::PaintRecord> threshold_lines(gui::Rect well) {
    std::vector<gui::PaintRecord> out;
    // The shape kind and the 1 px width keep out the amber detector lane, which is a 1.5 px path.
    for (const gui::PaintRecord& r : h.find_shapes(gui::PaintRecord::Kind::Line, kAmber))
      if (r.stroke.width == 1.0f && well.contains(r.points[0])) out.push_back(r);
    return out;
  }
  bool window_shown() { return h.text_record(kWindowNote).has_value(); }
  // A failed ASSERT here returns from this helper only, not from the calling test, so callers
  // check window_shown() afterwards.
  void click_button() {
    const auto at = h.text_center("Signal detail");
    ASSERT_TRUE(at);
    h.click(*at);
    h.run_frames(2);
  }
};

TEST(LanePoints, OldestAtTheLeftNewestAtTheRightPinnedAndNonFiniteAtTheCentre) {
  // The width is chosen so that neighbouring samples lie exactly 0.5 apart: 2048 samples have 2047
  // gaps.
  const gui::Rect plot = gui::Rect::from_min_size({100.0f, 50.0f}, {2047.0f * 0.5f, 200.0f});  // centre y 150
  std::vector<float> samples(SignalLanes::kLength);
  struct Case {
    float sample;
    float y;
  };
  // y is 150 - sample * 0.45 * 200, so 0.5 gives 150 - 45 = 105. A sample of 3 is first limited to
  // 1.1, which gives 150 - 99 = 51, still inside the plot.
  const Case cases[] = {
      {0.0f, 150.0f}, {1.0f, 60.0f},  {-1.0f, 240.0f},
      {0.5f, 105.0f}, {3.0f, 51.0f},  {-3.0f, 249.0f},  // pinned at 1.1 full scales, 0.495 of the height
      {kNaN, 150.0f}, {kInf, 150.0f}, {-kInf, 150.0f},  // never a NaN vertex
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    samples.back() = c.sample;    // the newest sample
    samples.front() = -c.sample;  // the oldest
    const auto points = lane_points(samples, plot, 0, SignalLanes::kLength);
    ASSERT_EQ(points.size(), SignalLanes::kLength);
    EXPECT_FLOAT_EQ(points.back().x, plot.right());
    EXPECT_FLOAT_EQ(points.back().y, c.y);
    EXPECT_FLOAT_EQ(points.front().x, plot.left());
    // The oldest sample is the negated newest one, so its y is mirrored about the centre: 2 * 150
    // - y. For the non-finite cases both ends give 150.
    EXPECT_FLOAT_EQ(points.front().y, 300.0f - c.y);
    EXPECT_FLOAT_EQ(points[2].x, plot.left() + 1.0f) << "k / 2047 of the width";
  }
  // The range is half open: 10 to 12 yields samples 10 and 11.
  EXPECT_EQ(lane_points(samples, plot, 10, 12).size(), 2u);
  EXPECT_TRUE(lane_points(samples, plot, 12, 12).empty());
  // A reversed range must count as empty. Subtracting its unsigned bounds would wrap round to a
  // huge count.
  EXPECT_TRUE(lane_points(samples, plot, 20, 10).empty());
}

TEST(SignalDetailWindow, ChannelPlotHeightsFollowTheSectionHeightWithAFloor) {
  struct Case {
    float height;
    float plot;
  };
  // The floor of 60 must also catch a NaN height. Comparisons with NaN are false, so the order of
  // operands in a clamp decides whether NaN gets through.
  for (const Case c : {Case{200.0f, 60.0f}, Case{352.0f, 120.0f}, Case{0.0f, 60.0f}, Case{kNaN, 60.0f}}) {
    ViewFixture f(true, c.height);
    f.h.run_frames(2);
    const auto wells = f.wells();
    ASSERT_EQ(wells.size(), 2u) << c.height;
    EXPECT_FLOAT_EQ(wells[0].height(), c.plot) << c.height;
    EXPECT_FLOAT_EQ(wells[1].height(), c.plot) << c.height;
    EXPECT_LT(wells[0].bottom(), wells[1].top()) << "channel L above channel R";
  }
}

TEST(SignalDetailWindow, ChannelBlocksDrawTheirThreeLanesWithLegendAndTheNewestSampleAtTheRight) {
  ViewFixture f;
  // One push_audio and one push_detectors together make up one sample, so the two calls are kept
  // in pairs throughout.
  for (int i = 0; i < 100; ++i) {
    f.lanes->push_audio({0.0f, 0.0f}, {0.0f, 0.0f});
    f.lanes->push_detectors({});
  }
  f.lanes->push_audio({0.5f, -0.25f}, {1.0f, 0.25f});
  f.lanes->push_detectors({});
  f.h.run_frames(2);
  const auto wells = f.wells();
  ASSERT_EQ(wells.size(), 2u);
  const gui::Color32 accent = core::product_info("gate").primary;
  const gui::Color32 colors[] = {gui::Color32::from_rgb(0x90, 0xa3, 0xb8), accent,
                                 gui::Color32::from_rgb(0xfb, 0x92, 0x70)};
  // The newest sample of each lane: input, output, output - input.
  const float newest[2][3] = {{0.5f, 1.0f, 0.5f}, {-0.25f, 0.25f, 0.5f}};
  const char* labels[2][3] = {{"Aligned input L", "Delivered output L", "Difference L"},
                              {"Aligned input R", "Delivered output R", "Difference R"}};
  for (int c = 0; c < 2; ++c) {
    const gui::Rect well = wells[static_cast<std::size_t>(c)];
    const auto drawn = f.lanes_in(well);
    ASSERT_EQ(drawn.size(), 3u) << c;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(drawn[i].stroke.color, colors[i]) << c << "/" << i;
      ASSERT_EQ(drawn[i].points.size(), 2048u);
      EXPECT_FLOAT_EQ(drawn[i].points.back().x, well.right());
      // For the input of channel L this is 0.5 * 0.45 * 120 = 27 above the centre; a negative
      // sample lands below it.
      EXPECT_FLOAT_EQ(drawn[i].points.back().y, well.center().y - newest[c][i] * 0.45f * well.height());
      EXPECT_FLOAT_EQ(drawn[i].points[2046].y, well.center().y) << "the sample before it";
      const auto legend = f.h.text_record(labels[c][i]);
      ASSERT_TRUE(legend) << labels[c][i];
      EXPECT_EQ(legend->text_color, colors[i]);
      EXPECT_LT(legend->rect.bottom(), well.top() + 0.5f) << "the legend sits above its plot";
    }
  }

  // 2047 samples later it is the oldest, at the left edge; one more and it has left the plot.
  for (int i = 0; i < 2047; ++i) {
    f.lanes->push_audio({0.0f, 0.0f}, {0.0f, 0.0f});
    f.lanes->push_detectors({});
  }
  f.h.run_frame();
  auto drawn = f.lanes_in(f.wells()[0]);
  ASSERT_EQ(drawn.size(), 3u);
  // drawn[1] is the delivered output, whose marked sample was 1.0. With 2048 slots, 2047 later
  // samples leave it at vertex 0. The rectangles in wells come from the earlier frames, so this
  // relies on the layout not moving.
  EXPECT_FLOAT_EQ(drawn[1].points.front().y, wells[0].center().y - 0.45f * wells[0].height());
  f.lanes->push_audio({0.0f, 0.0f}, {0.0f, 0.0f});
  f.lanes->push_detectors({});
  f.h.run_frame();
  drawn = f.lanes_in(f.wells()[0]);
  ASSERT_EQ(drawn.size(), 3u);
  for (const gui::Vec2 p : drawn[1].points) ASSERT_FLOAT_EQ(p.y, wells[0].center().y);
}

TEST(SignalDetailWindow, TitleTooltipGivesTheLaneSpanAtTheLanesRate) {
  struct Case {
    float rate_hz;
    const char* ms;
  };
  // The span is 2048 samples over the rate: 2048 / 48000 s is 42.7 ms. A rate of 0 must still
  // print a finite number, and the expected one equals the span at 1 Hz.
  for (const Case c : {Case{48000.0f, "42.7"}, Case{44100.0f, "46.4"}, Case{0.0f, "2048000.0"}}) {
    ViewFixture f;
    f.lanes->set_sample_rate(c.rate_hz);
    f.h.run_frames(2);
    const std::string line = std::string("Full-rate audio \u00b7 ") + c.ms + " ms \u00b7 \u00b11 = 0 dBFS";
    EXPECT_TRUE(f.h.find_text(line).empty()) << "no tooltip before hovering";
    const auto title = f.h.text_record("LIVE AUDIO / ADDED & REMOVED");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text_color, core::product_info("gate").primary) << "the title is in the accent";
    f.h.move_to(title->rect.center());
    f.h.run_frames(2);
    EXPECT_EQ(f.h.find_text(line).size(), 1u) << c.rate_hz;
    // find_text also matches part of a text, so the start of the sentence is enough.
    EXPECT_FALSE(
        f.h.find_text("Aligned input, delivered output and their signed difference share the same full-scale").empty());
  }
}

TEST(SignalDetailWindow, ThresholdLinesSitAtTheLevelsAmplitudeOnTheFullScale) {
  struct Case {
    float level_db;
    float amplitude;
    const char* caption;
  };
  // The amplitude is 10^(dB / 20), so -6 dB gives 0.501187 and lines about 27.1 from the centre of
  // a plot 120 high. At -60 dB they are only 0.054 away, yet two separate lines are still
  // expected.
  const Case cases[] = {
      {0.0f, 1.0f, "Drag threshold \u00b7 0.0 dBFS"},
      {-6.0f, 0.501187f, "Drag threshold \u00b7 -6.0 dBFS"},
      {-60.0f, 0.001f, "Drag threshold \u00b7 -60.0 dBFS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_db);
    ViewFixture f;
    f.params.threshold.set_plain_value(c.level_db);
    f.h.run_frames(2);
    const auto wells = f.wells();
    ASSERT_EQ(wells.size(), 2u);
    for (const gui::Rect well : wells) {
      const auto lines = f.threshold_lines(well);
      // The upper line is drawn first and the lower one second; the checks below index them in
      // that order.
      ASSERT_EQ(lines.size(), 2u);
      const float offset = c.amplitude * 0.45f * well.height();
      EXPECT_NEAR(lines[0].points[0].y, well.center().y - offset, 1e-4f);
      EXPECT_NEAR(lines[1].points[0].y, well.center().y + offset, 1e-4f);
      for (const auto& l : lines) {
        EXPECT_EQ(l.points[0].y, l.points[1].y);
        EXPECT_FLOAT_EQ(l.points[0].x, well.left());
        EXPECT_FLOAT_EQ(l.points[1].x, well.right());
      }
    }
    const auto captions = f.h.find_text(c.caption);
    ASSERT_EQ(captions.size(), 2u) << "one caption per plot";
    EXPECT_FLOAT_EQ(captions[0].rect.left(), wells[0].left() + 8.0f);
    EXPECT_FLOAT_EQ(captions[0].rect.top(), wells[0].top() + 6.0f);
    EXPECT_EQ(captions[0].font, gui::FontId::monospace(11.0f));
    EXPECT_EQ(captions[0].text_color, kAmber);
  }
  // At 0 dBFS the lines are exactly at the full-scale positions.
  ViewFixture f;
  f.h.run_frames(2);
  const gui::Rect well = f.wells()[0];
  const auto lines = f.threshold_lines(well);
  ASSERT_EQ(lines.size(), 2u);
  // Compared exactly, unlike the cases above: 0 dB has to convert to a gain of exactly 1.
  EXPECT_EQ(lines[0].points[0].y, well.center().y - 0.45f * well.height());
  EXPECT_EQ(lines[1].points[0].y, well.center().y + 0.45f * well.height());
}

TEST(SignalDetailWindow, DraggingAThresholdLineIsOneGestureOnTheParameter) {
  ViewFixture f;
  f.h.run_frames(2);
  const gui::Rect well = f.wells()[1];  // channel R: its drag is its own
  const float centre = well.center().y;
  const float half_scale = 0.45f * well.height();
  // The lower line from full scale to half of it: -6.02 dBFS.
  f.h.drag({well.center().x, centre + half_scale}, {well.center().x, centre + 0.5f * half_scale}, 4);
  f.h.run_frame();
  std::string why;
  EXPECT_TRUE(f.recorder.gestures_well_formed(&why)) << why;
  const auto& ev = f.recorder.events();
  // At least a begin, one set and an end. The first and last events are checked by name, and those
  // between must be sets, so a second gesture within the drag would fail.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front(), RecordingGuiContext::begin("threshold"));
  EXPECT_EQ(ev.back(), RecordingGuiContext::end("threshold"));
  for (std::size_t i = 1; i + 1 < ev.size(); ++i) EXPECT_EQ(ev[i].kind, Kind::Set) << i;
  // Half the full-scale distance is an amplitude of 0.5, or -6.0206 dB, which the caption rounds
  // to -6.0.
  EXPECT_NEAR(f.params.threshold.value(), 20.0f * std::log10(0.5f), 1e-3f);
  // The captions are read after one more frame, so that they are drawn from the value the drag
  // left behind.
  f.h.run_frame();
  EXPECT_EQ(f.h.find_text("Drag threshold \u00b7 -6.0 dBFS").size(), 2u) << "both plots show the new level";

  // A press away from the lines starts nothing.
  f.recorder.clear();
  // The lines now lie about 27 from the centre. This drag starts at 10 and ends at 40, so it also
  // crosses the upper line with the button held, and that must not grab it.
  f.h.drag({well.center().x, centre - 10.0f}, {well.center().x, centre - 40.0f}, 3);
  f.h.run_frame();
  EXPECT_TRUE(f.recorder.events().empty());
}

TEST(SignalDetailWindow, WithoutAThresholdNoLinesCaptionOrDragArea) {
  // The run with a threshold is the control: it shows that the same searches, hover and drag do
  // find something when there is a line.
  for (const bool with_threshold : {true, false}) {
    SCOPED_TRACE(with_threshold);
    ViewFixture f(with_threshold);
    f.h.run_frames(2);
    const gui::Rect well = f.wells()[0];
    EXPECT_EQ(f.h.find_shapes(gui::PaintRecord::Kind::Line, kAmber).empty(), !with_threshold);
    EXPECT_EQ(f.h.find_text("Drag threshold").empty(), !with_threshold);
    // Over where the upper line is (or would be) at 0 dBFS.
    const gui::Vec2 on_line{well.center().x, well.center().y - 0.45f * well.height()};
    f.h.move_to(on_line);
    f.h.run_frame();
    EXPECT_EQ(f.h.last_output().cursor == gui::CursorShape::ResizeVertical, with_threshold);
    f.h.drag(on_line, {well.center().x, well.center().y - 0.2f * well.height()}, 3);
    f.h.run_frame();
    EXPECT_EQ(f.recorder.events().empty(), !with_threshold);
  }
}

TEST(SignalDetailWindow, FourLabelsDrawFourDetectorLanesInTheWindow) {
  ViewFixture f;
  for (int i = 0; i < 10; ++i) {
    f.lanes->push_audio({}, {});
    // The values differ per lane, so a swapped lane shows up as a wrong height. The NaN goes into
    // the last lane, which has no label.
    f.lanes->push_detectors({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, kNaN});
  }
  f.h.run_frames(2);
  EXPECT_FALSE(f.window_shown()) << "a new editor starts closed";
  f.click_button();
  ASSERT_TRUE(f.window_shown());
  const auto wells = f.wells();
  ASSERT_EQ(wells.size(), 3u);
  const gui::Rect well = wells[2];
  EXPECT_FLOAT_EQ(well.height(), 170.0f);
  const auto drawn = f.lanes_in(well);
  const gui::Color32 expected[] = {gui::Color32::from_rgb(0x90, 0xa3, 0xb8), gui::Color32::from_rgb(0x95, 0x4d, 0xff),
                                   core::product_info("gate").primary, kAmber};
  ASSERT_EQ(drawn.size(), 4u) << "lanes 4 and 5 are recorded but not drawn";
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn[i].stroke.color, expected[i]) << i;
    // Lane i holds 0.1 * (i + 1) and uses the same 0.45 scale as the audio plots: in a well 170
    // high, lane 0 lies 7.65 above the centre and lane 3 lies 30.6.
    EXPECT_FLOAT_EQ(drawn[i].points.back().y,
                    well.center().y - 0.1f * static_cast<float>(i + 1) * 0.45f * well.height());
    const auto legend = f.h.text_record(f.labels[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(legend);
    EXPECT_EQ(legend->text_color, expected[i]);
  }
  EXPECT_EQ(f.threshold_lines(well).size(), 2u) << "the window's plot has the threshold too";
  EXPECT_TRUE(f.h.find_drawn_text(kWindowTitle));
}

TEST(SignalDetailWindow, TheButtonAndTheCloseControlCloseTheWindow) {
  ViewFixture f;
  f.h.run_frames(2);
  f.click_button();
  ASSERT_TRUE(f.window_shown());
  f.click_button();
  EXPECT_FALSE(f.window_shown()) << "a second click closes it";
  f.click_button();
  ASSERT_TRUE(f.window_shown());

  const ImGuiWindow* w = nullptr;
  // The window's place and size are read from ImGui itself. Only the start of the name is
  // compared, because an ImGui name can carry an id suffix after the visible title.
  for (ImGuiWindow* candidate : f.h.context().imgui_context()->Windows)
    if (std::string_view(candidate->Name).starts_with(kWindowTitle)) w = candidate;
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Size.x, 900.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 280.0f);
  // The close control sits at the right end of the title bar, so the click is placed from the
  // window's top right corner, 10 in and 8 down.
  f.h.click({w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f});
  f.h.run_frames(2);
  EXPECT_FALSE(f.window_shown()) << "the title bar's close control clears the flag";
  // A single click has to open the window. Had the close control hidden it but left the flag set,
  // this click would only clear the flag.
  f.click_button();
  EXPECT_TRUE(f.window_shown()) << "and the button opens it again";
}

}  // namespace
}  // namespace brimholt::effects
