// The optical leveller's editor driven headless: the card layout, the detector text, the
// detector source buttons' gestures, the history card's hover text, the gain-reduction
// needle (scale, ballistics driven by the harness's frame time, fonts and smallest size) and
// the host keyboard policy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "brimholt_op6/src/ui/op6_editor.h"
#include "brimholt_op6/src/widgets/gain_reduction_needle_meter.h"
#include "framework/gui/containers.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::op6 {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using testing::RecordingGuiContext;

// The policy is compared with this vector element by element, so the order of the keys counts too.
const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

// The tolerance absorbs float rounding, since the layout and the expected values multiply and add
// in different orders.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_NEAR(r.left(), l, 1e-3f);
  EXPECT_NEAR(r.top(), t, 1e-3f);
  EXPECT_NEAR(r.right(), right, 1e-3f);
  EXPECT_NEAR(r.bottom(), b, 1e-3f);
}

// The origin is off zero and the height varies while the width stays, so a card that ignored the
// area's offset or mixed up the two axes would fail. The lower cards end at 0.64 + 0.28 = 0.92 of
// the height.
TEST(Op6PanelLayout, CardsAreFractionsOfTheArea) {
  for (float h : {100.0f, 420.0f, 740.0f}) {
    SCOPED_TRACE(h);
    const float x = 20.0f;
    const float y = 130.0f;
    const float w = 1000.0f;
    const Op6PanelLayout l = op6_panel_layout(gui::Rect::from_ltrb(x, y, x + w, y + h));
    expect_rect(l.character, x, y, x + 0.34f * w, y + 0.62f * h);
    expect_rect(l.envelope, x + 0.35f * w, y, x + w, y + 0.62f * h);
    expect_rect(l.warmth, x, y + 0.64f * h, x + 0.34f * w, y + 0.92f * h);
    expect_rect(l.detector, x + 0.35f * w, y + 0.64f * h, x + w, y + 0.92f * h);
    expect_rect(l.footer, x, y + 0.94f * h, x + w, y + h);
  }
}

TEST(Op6DetectorText, SilentAtMinus120AndBelow) {
  const std::string silent = "Detector \u00b7 no measurable energy (silent)";
  struct Case {
    float db;
    std::string text;
  };
  // -119.96 is the telling case: it rounds to the same "-120.0" as the limit but still counts as
  // measurable, because the level is tested before it is rounded.
  const Case cases[] = {{-200.0f, silent},
                        {-120.0f, silent},
                        {std::numeric_limits<float>::quiet_NaN(), silent},
                        {-119.96f, "Detector -120.0 dBFS peak"},
                        {-18.34f, "Detector -18.3 dBFS peak"},
                        {3.0f, "Detector 3.0 dBFS peak"}};
  for (const Case& c : cases) EXPECT_EQ(detector_text(c.db), c.text) << c.db;
}

class Op6Editor : public ::testing::Test {
 protected:
  // The host has to be active before the harness opens an editor on its instance. The two frames
  // give every test an editor that has already been laid out and drawn.
  void SetUp() override {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    ASSERT_TRUE(host_->activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  Op6Plugin& op6() { return host_->plugin_as<Op6Plugin>(); }
  // The text must already be on screen, as its centre is the click position. A failed ASSERT
  // leaves only this helper, not the calling test. The frames after the click let the editor
  // handle it and redraw.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frames(2);
  }
  // Declared before the harness and therefore destroyed after it, so the plug-in instance outlives
  // the editor that was opened on it.
  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

// After a reset the detector cell holds -200 dB and the gain-reduction cell 0, which gives the
// silent text and a needle at 0.0 dB.
TEST_F(Op6Editor, CardsAndReadoutsAfterReset) {
  for (std::string_view title : {kCharacterTitle, kEnvelopeTitle, kWarmthTitle, kDetectorTitle})
    EXPECT_TRUE(harness_->text_record(title)) << title;
  EXPECT_TRUE(harness_->find_drawn_text("Detector \u00b7 no measurable energy (silent)"));
  EXPECT_TRUE(harness_->text_record("GAIN REDUCTION   0.0 dB"));
  EXPECT_TRUE(harness_->text_record(kSidechainLabel));
  // With the external detector on and no sidechain, the card still reads silent after audio.
  host_->set_param("external_detector", 1);
  // A loud main input is the point here: if the detector fell back to the main signal, the card
  // would show a level instead of the silent text.
  testing::Channels loud = testing::sine(2, 512, 200.0, 48000.0, 0.9);
  host_->process(loud, 512);
  harness_->run_frames(2);
  EXPECT_TRUE(harness_->find_drawn_text("Detector \u00b7 no measurable energy (silent)"));
}

TEST_F(Op6Editor, DetectorSourceButtonsSendOneGesturePerClick) {
  RecordingGuiContext& rec = *harness_->recorder();
  // Events left from opening the editor are dropped, so the comparisons below see the clicks
  // alone.
  rec.clear();
  const std::vector<RecordingGuiContext::Event> on = {RecordingGuiContext::begin("external_detector"),
                                                      RecordingGuiContext::set("external_detector", 1.0f),
                                                      RecordingGuiContext::end("external_detector")};
  click_text(kExternalChoice);
  EXPECT_EQ(rec.events(), on);
  EXPECT_TRUE(op6().op6_params()->external_detector.value());
  rec.clear();
  click_text(kExternalChoice);
  EXPECT_EQ(rec.events(), on) << "selected already: the same value once more";
  rec.clear();
  click_text(kInternalChoice);
  // Three events are one begin, one set and one end; the parameter's value below shows which way
  // the click went.
  EXPECT_EQ(rec.events_for("external_detector").size(), 3u);
  EXPECT_FALSE(op6().op6_params()->external_detector.value());
}

TEST_F(Op6Editor, HistoryHoverShowsTheOnsetOfPeakReduction) {
  host_->set_param("peak_reduction", 0.5f);
  harness_->run_frames(2);
  // The lane's caption serves as the anchor for the pointer, so the test follows the card when the
  // layout moves it.
  const auto lane = harness_->text_record("GAIN REDUCTION \u00b7 0 \u2192 \u221240 dB");
  ASSERT_TRUE(lane);
  harness_->move_to({lane->rect.center().x, lane->rect.top() - 40.0f});  // inside the plot
  harness_->run_frames(3);
  EXPECT_TRUE(harness_->find_drawn_text("Input onset -25.0 dBFS: drag either amber guide to edit Peak Reduction."));
  // This is just the first sentence of kHistoryHover; the line before it is the view's own text,
  // with the onset that a Peak Reduction of 0.5 gives.
  EXPECT_TRUE(harness_->find_drawn_text("Drag either amber onset guide to change Peak Reduction."));
}

TEST_F(Op6Editor, KeyboardPolicy) {
  // The first frame sends the navigation keys; frames without a change send nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  // SetUp has already run two frames, so a count of one shows that the second did not send the
  // same policy again.
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  // Ctrl held passes every key to the host.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  // Equality covers the key list as well: in PassAll mode it has to be empty.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
}

TEST(GainReductionNeedle, ScaleAngles) {
  struct Case {
    float value_db;
    float angle;
  };
  // -10 dB gives sqrt(10 / 40) = 0.5 and half of the 2.16 rad sweep, 1.08. -90 dB is clamped to
  // 40, so it shares the angle -0.49 - 2.16 = -2.65 with -40 dB.
  const Case cases[] = {
      {0.0f, -0.49f}, {-10.0f, -0.49f - 1.08f}, {-40.0f, -2.65f}, {-90.0f, -2.65f},  // pinned at the left end
      {6.0f, -0.49f},                                                                // a positive value counts as 0
  };
  for (const Case& c : cases) EXPECT_NEAR(needle_angle(needle_reduction(c.value_db)), c.angle, 1e-5f) << c.value_db;
  // The law gives -1.57 where -pi / 2 is about -1.5708, so this check needs a wider tolerance than
  // the ones above.
  EXPECT_NEAR(needle_angle(10.0f), -std::numbers::pi_v<float> / 2.0f, 2e-3f) << "straight up";
  // The arc: 81 points from 0 dB (right) to 40 dB (left), about a pivot 15 px over the bottom.
  const gui::Rect q = gui::Rect::from_ltrb(0.0f, 0.0f, 380.0f, 146.0f);
  const gui::Vec2 pivot = needle_pivot(q);
  EXPECT_EQ(pivot.x, 190.0f);
  EXPECT_EQ(pivot.y, 131.0f);
  const std::vector<gui::Vec2> arc = needle_scale_points(pivot, q, 1.0f, 0, 81);
  ASSERT_EQ(arc.size(), 81u);
  EXPECT_NEAR(arc.front().x, 190.0f + std::cos(-0.49f) * 380.0f * 0.42f, 1e-3f);
  EXPECT_NEAR(arc.back().y, 131.0f + std::sin(-2.65f) * 146.0f * 0.68f, 1e-3f);
  // Index 20 stands for 20 x 0.5 = 10 dB. The point lies about 0.13 px right of the pivot, within
  // the half pixel allowed.
  EXPECT_NEAR(arc[20].x, 190.0f, 0.5f) << "10 dB straight up";
}

TEST(GainReductionNeedle, Ballistics) {
  EXPECT_EQ(needle_step(std::nullopt, 17.0f, 1.0f / 60.0f), 17.0f) << "the first frame snaps";
  float needle = 0.0f;
  // 18 frames of 1/60 s make one time constant, after which the needle has covered 1 - e^(-1) of
  // the way: 20 x 0.632 = 12.64 dB.
  for (int frame = 0; frame < 18; ++frame) needle = needle_step(needle, 20.0f, 1.0f / 60.0f);  // 0.3 s
  EXPECT_NEAR(needle, 12.64f, 0.01f);
  // A stalled GUI moves the needle at most 1 - e^(-1/3) of the way.
  EXPECT_NEAR(needle_step(0.0f, 10.0f, 0.5f), 2.835f, 1e-3f);
  // Steps of 0.5 s and 0.1 s must give the same result, 10 x (1 - e^(-1/3)) = 2.835, because the
  // longer one is cut to 0.1 s.
  EXPECT_NEAR(needle_step(0.0f, 10.0f, 0.1f), 2.835f, 1e-3f);
}

// The meter in a frame closure of its own, fed a value per frame, at the harness's frame time.
struct NeedleRig {
  // The harness's closure keeps a pointer to the rig and reads value and width through it, so a
  // rig must stay where it was built. Both fields come before the harness so that they are
  // initialised first.
  float value = 0.0f;
  float width = 380.0f;
  testing::GuiHarness harness;
  explicit NeedleRig(double frame_dt)
      : harness(
            [this](gui::Ui& ui) {
              // The cell's width limits the meter below its preferred 380 px, while its height of
              // 300 px leaves the preferred 146 untouched.
              ui.allocate_ui_with_layout({width, 300.0f}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& cell) {
                gain_reduction_needle_meter(cell, kNeedleId, value, 380.0f, 146.0f);
              });
            },
            {}, testing::HarnessOptions{.frame_dt = frame_dt}) {}
  bool shows(std::string_view readout) { return harness.text_record(readout).has_value(); }
};

TEST(GainReductionNeedle, GlidesAtTheFrameTime) {
  NeedleRig rig(1.0 / 60.0);
  rig.value = -20.0f;
  rig.harness.run_frame();
  EXPECT_TRUE(rig.shows("GAIN REDUCTION   20.0 dB")) << "a new meter snaps to its value";
  rig.value = 0.0f;
  // Again 18 frames, or 0.3 s: the needle falls from 20 to 20 x 0.368 = 7.36 dB, shown as 7.4.
  rig.harness.run_frames(18);
  EXPECT_TRUE(rig.shows("GAIN REDUCTION   7.4 dB"));  // 20 e^(-1)

  NeedleRig stalled(0.5);
  // This first frame stores a needle at 0 dB; without it the meter would snap straight to 40 and
  // no glide could be seen.
  stalled.harness.run_frame();
  stalled.value = -40.0f;
  stalled.harness.run_frame();
  EXPECT_TRUE(stalled.shows("GAIN REDUCTION   11.3 dB"));  // 28.3 % of 40 dB
}

TEST(GainReductionNeedle, FontsAndSmallestSize) {
  struct Case {
    float width;
    float label_size;
    float readout_size;
    float face_width;
  };
  // The widths fall on both sides of the 300 px font limit and below the 100 px minimum. The face
  // loses 7 px on each side: 380 gives 366, 250 gives 236, and 40 is first raised to 100 and gives
  // 86.
  for (const Case& c :
       {Case{380.0f, 13.0f, 14.0f, 366.0f}, Case{250.0f, 10.0f, 11.0f, 236.0f}, Case{40.0f, 10.0f, 11.0f, 86.0f}}) {
    SCOPED_TRACE(c.width);
    NeedleRig rig(1.0 / 60.0);
    rig.width = c.width;
    rig.harness.run_frame();
    const auto label = rig.harness.text_record("40");
    const auto readout = rig.harness.text_record("GAIN REDUCTION   0.0 dB");
    ASSERT_TRUE(label && readout);
    EXPECT_EQ(label->font.size, c.label_size);
    EXPECT_EQ(readout->font.size, c.readout_size);
    // The face is recognised by its fill colour, so this constant has to match kFace in the
    // widget.
    const auto faces = rig.harness.find_shapes(gui::PaintRecord::Kind::Rect, gui::Color32::from_packed(0xff94b0bbu));
    ASSERT_FALSE(faces.empty());
    EXPECT_FLOAT_EQ(faces.front().rect.width(), c.face_width) << "7 px inside the meter";
    // The height does not depend on the cell's width here: 146 - 2 x 7 = 132 in all three cases.
    EXPECT_FLOAT_EQ(faces.front().rect.height(), 132.0f);
  }
  // With a NaN preferred width the meter takes all 500 px available, while the preferred height of
  // 20 is raised to the minimum of 90.
  EXPECT_EQ(needle_meter_size(500.0f, std::nanf(""), 20.0f).x, 500.0f);
  EXPECT_EQ(needle_meter_size(500.0f, std::nanf(""), 20.0f).y, 90.0f);
}

}  // namespace
}  // namespace brimholt::op6
