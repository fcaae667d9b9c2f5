// The detailed compressor's editor driven headless: the card layout, the transfer curve's
// points and its threshold gesture and height floor, one threshold shared by knob, guide and
// curve, the selector and readout texts, and the host keyboard policy.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "brimholt_lm7/src/ui/detector_controls.h"
#include "brimholt_lm7/src/ui/lm7_editor.h"
#include "brimholt_lm7/src/ui/transfer_curve.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::lm7 {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using testing::RecordingGuiContext;

// Navigation keys the editor is expected to claim while no modifier is held; KeyboardPolicy
// compares the whole policy against them.
const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

// The tolerance absorbs float rounding from fractions such as 0.58 of 740.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_NEAR(r.left(), l, 1e-3f);
  EXPECT_NEAR(r.top(), t, 1e-3f);
  EXPECT_NEAR(r.right(), right, 1e-3f);
  EXPECT_NEAR(r.bottom(), b, 1e-3f);
}

TEST(Lm7PanelLayout, CardsAreFractionsOfTheArea) {
  // W is 1000 and H is 740, with an offset origin so that a layout ignoring left or top would
  // fail. The transfer card ends at 100 + 320 = 420 and 50 + 429.2 = 479.2.
  const Lm7PanelLayout l = lm7_panel_layout(gui::Rect::from_ltrb(100.0f, 50.0f, 1100.0f, 790.0f));
  expect_rect(l.transfer, 100.0f, 50.0f, 420.0f, 479.2f);
  expect_rect(l.curve, 430.0f, 50.0f, 750.0f, 479.2f);
  expect_rect(l.signal, 760.0f, 50.0f, 1100.0f, 479.2f);
  expect_rect(l.timing, 100.0f, 494.0f, 420.0f, 730.8f);
  expect_rect(l.sidechain, 430.0f, 494.0f, 1100.0f, 730.8f);
  expect_rect(l.footer, 100.0f, 745.6f, 1100.0f, 790.0f);
  // Gaps of 0.01 W between columns and 0.02 H between the rows.
  EXPECT_NEAR(l.curve.left() - l.transfer.right(), 10.0f, 1e-3f);
  EXPECT_NEAR(l.signal.left() - l.curve.right(), 10.0f, 1e-3f);
  // 0.02 of 740 is 14.8.
  EXPECT_NEAR(l.timing.top() - l.transfer.bottom(), 14.8f, 1e-3f);
}

// The plot area of a 400 x 300 plot at the origin: 320 wide (38 + 14 in), 266 high (9 + 25 in).
const gui::Rect kPlot = gui::Rect::from_ltrb(0.0f, 0.0f, 400.0f, 300.0f);

// The curve's output level at input `in_db`, read back from its points.
float curve_output_db(const std::vector<gui::Vec2>& points, float in_db) {
  // `in_db` must lie on the 0.25 dB grid within -80 .. 0, since the index is not checked. Input
  // -23 gives (-23 + 80) * 4 = 228. The x check then confirms that this point really belongs to
  // the requested input.
  const gui::Rect a = transfer_curve_area(kPlot);
  const auto i = static_cast<std::size_t>(std::lround((in_db + 80.0f) * 4.0f));
  EXPECT_NEAR(points[i].x, curve_x(a, in_db), 1e-3f);
  // Inverts curve_y, so the cases below can be stated in dB and not in pixels.
  return -80.0f + 80.0f * (a.bottom() - points[i].y) / a.height();
}

TEST(TransferCurve, PointsFollowTheStaticLaw) {
  const gui::Rect a = transfer_curve_area(kPlot);
  // The insets leave 400 - 38 - 14 = 348 px of width and 300 - 9 - 25 = 266 px of height.
  expect_rect(a, 38.0f, 9.0f, 386.0f, 275.0f);
  struct Case {
    const char* name;
    float threshold, ratio, knee;
    bool expand;
    float in, out;
  };
  // With threshold -20 and ratio 4, the level above the threshold is divided by 4: full scale is
  // 20 dB over and comes out 5 dB over, at -15. The 6 dB knee spans -23 to -17, so the first two
  // cases sit on its ends. With the expander at ratio 2, the distance below the threshold doubles:
  // 10 dB under -40 becomes 20 dB under, at -60.
  const Case cases[] = {
      {"unity below the knee", -20.0f, 4.0f, 6.0f, false, -23.0f, -23.0f},
      {"top of the knee", -20.0f, 4.0f, 6.0f, false, -17.0f, -19.25f},
      {"full scale", -20.0f, 4.0f, 6.0f, false, 0.0f, -15.0f},
      {"ratio 1", -60.0f, 1.0f, 30.0f, false, -20.0f, -20.0f},
      {"ratio below 1 counts as 1", -60.0f, 0.5f, 0.0f, false, -10.0f, -10.0f},
      {"expander above T", -40.0f, 2.0f, 0.0f, true, -30.0f, -30.0f},
      {"expander slope 2 below T", -40.0f, 2.0f, 0.0f, true, -50.0f, -60.0f},
      {"expander leaves at the bottom", -40.0f, 2.0f, 0.0f, true, -60.0f, -80.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto points = transfer_curve_points(a, c.threshold, c.ratio, c.knee, c.expand);
    // 80 dB in steps of 0.25 dB make 320 intervals and so 321 points. The check is fatal because
    // the helper indexes the points unchecked.
    ASSERT_EQ(points.size(), 321u);
    EXPECT_NEAR(curve_output_db(points, c.in), c.out, 1e-3f);
  }
  // Ratio 1 lies on the unity line everywhere.
  const auto unity = transfer_curve_points(a, -50.0f, 1.0f, 12.0f, false);
  // Compared in pixels: on the unity line a point is the same fraction of the way along both axes.
  // A non-zero knee is used to show that it bends nothing at ratio 1.
  for (std::size_t i = 0; i < unity.size(); ++i)
    ASSERT_NEAR(unity[i].y, a.bottom() - (unity[i].x - a.left()) * a.height() / a.width(), 1e-3f);
}

TEST(TransferCurve, PointerPositionsClampToTheScale) {
  const gui::Rect a = transfer_curve_area(kPlot);
  // The centre is half of the 80 dB span, hence -40. The positions 30 px outside stand for a drag
  // that leaves the plot.
  EXPECT_FLOAT_EQ(curve_threshold_at(a, a.center().x), -40.0f);
  EXPECT_FLOAT_EQ(curve_threshold_at(a, a.left()), -80.0f);
  EXPECT_FLOAT_EQ(curve_threshold_at(a, a.left() - 30.0f), -80.0f);
  EXPECT_FLOAT_EQ(curve_threshold_at(a, a.right() + 30.0f), 0.0f);
}

TEST(TransferCurve, KeepsItsHeightFloorInALowCard) {
  Lm7Params params;
  // The setter needs a context to send to; this one stands alone, without a host or an editor
  // around it.
  RecordingGuiContext rec(params);
  const plugin::ParamSetter setter(rec);
  float height = 0.0f;
  testing::GuiHarness harness([&](gui::Ui& ui) {
    // A 60 px card is lower than the floor of 155 px even before the caption takes its line, so
    // the floor has to decide the plot's height.
    gui::Ui low = ui.child_ui(gui::Rect::from_min_size(ui.max_rect().min, {500.0f, 60.0f}),
                              gui::Layout::top_down(gui::Align::Min), "low");
    // Overwritten on each frame, so the check sees the height from the last one.
    height = transfer_curve_view(low, params, setter).rect.height();
  });
  harness.run_frames(2);
  EXPECT_EQ(height, kCurveMinHeight);
}

TEST(DetectorControls, ChoiceNamesClampAndReadoutsFormat) {
  EXPECT_EQ(choice_name(kDetectionModeNames, 1), "RMS \u00b7 10 ms");
  // 7 lies past the last mode and -3 before the first filter type, so each takes the name at the
  // nearer end.
  EXPECT_EQ(choice_name(kDetectionModeNames, 7), "Expand");
  EXPECT_EQ(choice_name(kFilterTypeNames, -3), "Low-pass");
  EXPECT_EQ(choice_name(kFilterTypeNames, 4), "High shelf +6 dB");
  EXPECT_EQ(detector_readout(-200.0f), "Detector -200.0 dBFS");
  // One decimal is kept: -7.54 is shown as -7.5.
  EXPECT_EQ(gain_reduction_readout(-7.54f), "Gain reduction -7.5 dB");
}

// Runs the editor against an offline host. Tests find controls by their drawn text, act on them
// through the harness, then check the recorder for what was sent and params() for the resulting
// values.
class Lm7Editor : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may use both pointers
  // unchecked. The two frames put text on screen before the first lookup.
  void SetUp() override {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    ASSERT_TRUE(host_->activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  // The live parameters of the plug-in, so a test can read the result of an edit or set a value
  // without going through a control.
  Lm7Params& params() { return *host_->plugin_as<Lm7Plugin>().lm7_params(); }
  // A missing text ends only this helper; the calling test records the failure and goes on. The
  // frames after the click let the change be drawn before the next lookup.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frames(2);
  }
  // The curve's plot area, from its scale figures: "-80" under the left end of the
  // horizontal axis (the lower of the two), and the "0" on the same line under its right end.
  std::optional<gui::Rect> curve_area() {
    // Both axes draw a "-80" near the lower left corner. The vertical axis centres its figure on
    // the area's bottom edge, while the horizontal axis starts its own 4 px below that edge, so
    // the one with the greater top is wanted.
    std::optional<gui::Rect> left;
    // The exact comparison drops any longer text that contains the figure.
    for (const auto& r : harness_->find_text("-80"))
      if (r.text == "-80" && (!left || r.rect.top() > left->top())) left = r.rect;
    if (!left) return std::nullopt;
    std::optional<gui::Rect> right;
    // The vertical axis has its "0" at the top of the plot, so matching the line of "-80" to
    // within half a pixel leaves that one out.
    for (const auto& r : harness_->find_text("0"))
      if (r.text == "0" && std::fabs(r.rect.top() - left->top()) < 0.5f) right = r.rect;
    if (!right) return std::nullopt;
    // Figures are centred on their grid lines, so their centres give the left and right edges, and
    // taking off the 4 px offset gives the bottom. The top is simply 100 px higher, not the real
    // edge: use only the horizontal extent and positions near the bottom.
    return gui::Rect::from_ltrb(left->center().x, left->top() - 4.0f - 100.0f, right->center().x, left->top() - 4.0f);
  }
  // Declared before the harness so that it is destroyed after it, since the harness is built on
  // this host's instance.
  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(Lm7Editor, ReadoutsAndSelectorFacesAtRest) {
  EXPECT_TRUE(harness_->find_drawn_text("Gain reduction 0.0 dB"));
  EXPECT_TRUE(harness_->find_drawn_text("Detector -200.0 dBFS"));
  EXPECT_TRUE(harness_->find_drawn_text("RMS \u00b7 10 ms"));
  EXPECT_TRUE(harness_->find_drawn_text("High-pass"));
  for (std::string_view title : {kTransferTitle, kCurveTitle, kSignalTitle, kTimingTitle, kSidechainTitle})
    EXPECT_TRUE(harness_->text_record(title)) << title;
  // The faces follow the parameters.
  params().detection_mode.set_plain_value(2);
  params().sidechain_filter_type.set_plain_value(4);
  // The faces are drawn from the parameters' values, so the new names appear only after another
  // frame.
  harness_->run_frames(2);
  EXPECT_TRUE(harness_->find_drawn_text("Expand"));
  EXPECT_TRUE(harness_->find_drawn_text("High shelf +6 dB"));
}

TEST_F(Lm7Editor, ClickingTheCurveSetsTheThresholdInOneGesture) {
  const auto area = curve_area();
  ASSERT_TRUE(area);
  RecordingGuiContext& rec = *harness_->recorder();
  struct Case {
    float x;
    float threshold;
  };
  // The centre should send (-40 + 80) / 80 = 0.5 and the left edge 0.
  for (const Case c : {Case{area->center().x, -40.0f}, Case{area->left(), -80.0f}}) {
    SCOPED_TRACE(c.threshold);
    // Each case must count its own three events, not those of the case before.
    rec.clear();
    // The height of the click is free as long as it lies inside the plot, because only x sets the
    // threshold.
    harness_->click({c.x, area->bottom() - 30.0f});
    harness_->run_frames(2);
    const auto events = rec.events_for("threshold");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], RecordingGuiContext::begin("threshold"));
    EXPECT_NEAR(events[1].value, (c.threshold + 80.0f) / 80.0f, 1e-3f);
    EXPECT_EQ(events[2], RecordingGuiContext::end("threshold"));
    EXPECT_NEAR(params().threshold.value(), c.threshold, 0.1f);
  }
}

TEST_F(Lm7Editor, KnobGuideAndCurveShowOneThreshold) {
  // The curve's marker, the history view's caption and the knob's value all follow one edit.
  const auto area = curve_area();
  ASSERT_TRUE(area);
  // A quarter of the way along the axis is -80 + 0.25 * 80 = -60 dBFS.
  harness_->drag({area->center().x, area->bottom() - 30.0f},
                 {area->left() + 0.25f * area->width(), area->bottom() - 30.0f});
  // The curve paints its marker before it handles the pointer, so a further frame is needed for
  // the drawing to catch up with the final value.
  harness_->run_frames(1);
  EXPECT_NEAR(params().threshold.value(), -60.0f, 0.5f);
  // Built from the actual value and not from -60, because the drag is only accurate to the
  // tolerance above.
  const std::string guide = fmt::format("Threshold {:.1f} dBFS", params().threshold.value());
  EXPECT_FALSE(harness_->find_text(guide).empty()) << guide;
  const auto markers = harness_->find_shapes(gui::PaintRecord::Kind::Circle, bx4::kHistoryGuideColor);
  ASSERT_FALSE(markers.empty());
  EXPECT_NEAR(markers.front().rect.center().x, area->left() + 0.25f * area->width(), 1.0f);
  std::string why;
  // A drag may send many values, so the check is that begin, set and end are properly paired, not
  // how many events there are.
  EXPECT_TRUE(harness_->recorder()->gestures_well_formed(&why)) << why;
}

TEST_F(Lm7Editor, SelectorsAndSourceSendOneGesture) {
  RecordingGuiContext& rec = *harness_->recorder();
  click_text("RMS \u00b7 10 ms");
  // Cleared after the drop-down is opened, so that only the choice itself is compared.
  rec.clear();
  click_text("Expand");
  // The whole event list is compared, so an edit to any other parameter would also fail. Expand is
  // index 2 in a range of 0 .. 2, hence 1.0.
  EXPECT_EQ(rec.events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("detection_mode"),
                                                                   RecordingGuiContext::set("detection_mode", 1.0f),
                                                                   RecordingGuiContext::end("detection_mode")}));
  click_text("High-pass");
  rec.clear();
  click_text("Low shelf +6 dB");
  // Low shelf is index 3 in a range of 0 .. 4, hence 0.75.
  EXPECT_EQ(rec.events(),
            (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("sidechain_filter_type"),
                                                     RecordingGuiContext::set("sidechain_filter_type", 0.75f),
                                                     RecordingGuiContext::end("sidechain_filter_type")}));
  rec.clear();
  click_text("External \u00b7 Aux");
  // Three events are one begin, one set and one end; the parameter's value is then checked to see
  // which way the switch went.
  EXPECT_EQ(rec.events_for("sidechain_active").size(), 3u);
  EXPECT_TRUE(params().sidechain_active.value());
  rec.clear();
  click_text("Internal \u00b7 Main");
  EXPECT_EQ(rec.events_for("sidechain_active").size(), 3u);
  EXPECT_FALSE(params().sidechain_active.value());
}

TEST_F(Lm7Editor, KeyboardPolicy) {
  // The first frame sends the navigation keys; frames without a change send nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  // SetUp has already run two frames, so a count of 1 shows that the second frame did not send the
  // policy again.
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  // Ctrl held passes every key to the host.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  // The queued key is only handled when a frame runs, and the policy is updated in that same
  // frame.
  harness_->run_frame();
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
}

}  // namespace
}  // namespace brimholt::lm7
