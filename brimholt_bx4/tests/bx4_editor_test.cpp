// The bus compressor's editor driven headless through its frame hook: the section layout,
// the needle dials' scale laws and readouts, the sidechain rows' choices and readout, the
// signal-history window opened and closed, and the host keyboard policy.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "brimholt_bx4/src/ui/bx4_editor.h"
#include "brimholt_bx4/src/ui/sidechain_section.h"
#include "brimholt_bx4/src/widgets/meter_dial.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/testing/recording_gui_context.h"

namespace brimholt::bx4 {
namespace {

using Mode = plugin::HostKeyboardPolicy::Mode;
using testing::RecordingGuiContext;

const std::vector<std::string> kSevenKeys{"ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Tab", "Enter", "Escape"};

// The tolerance absorbs float rounding in products such as 0.61 * 740.
void expect_rect(gui::Rect r, float l, float t, float right, float b) {
  EXPECT_NEAR(r.left(), l, 1e-3f);
  EXPECT_NEAR(r.top(), t, 1e-3f);
  EXPECT_NEAR(r.right(), right, 1e-3f);
  EXPECT_NEAR(r.bottom(), b, 1e-3f);
}

TEST(Bx4PanelLayout, SectionsAreFractionsOfTheArea) {
  const Bx4PanelLayout l = bx4_panel_layout(gui::Rect::from_ltrb(0.0f, 0.0f, 1000.0f, 740.0f));
  // The expected edges are the layout fractions of 1000 x 740: 0.61 gives 451.4, 0.63 gives 466.2,
  // 0.92 gives 680.8 and 0.94 gives 695.6.
  expect_rect(l.dynamics, 0.0f, 0.0f, 340.0f, 451.4f);
  expect_rect(l.meters, 350.0f, 0.0f, 1000.0f, 451.4f);
  expect_rect(l.timing, 0.0f, 466.2f, 340.0f, 680.8f);
  expect_rect(l.sidechain, 350.0f, 466.2f, 1000.0f, 680.8f);
  expect_rect(l.footer, 0.0f, 695.6f, 1000.0f, 740.0f);
}

TEST(MeterDial, ScaleLawsAndReadouts) {
  struct Case {
    float value;
    bool is_signed;
    float angle;
    const char* readout;
  };
  // The angles are the left end -2.65, the middle -2.65 + 2.16 / 2 = -1.57 and the right end -2.65
  // + 2.16 = -0.49. Values off the scale pin the needle but keep their true number in the readout.
  const Case cases[] = {
      {-24.0f, false, -1.57f, "-24.0 dBFS"},    // straight up
      {-7.5f, true, -1.57f, "-7.5 dB"},         // sqrt(0.25) = 0.5: straight up
      {3.0f, false, -0.49f, "+3.0 dBFS"},       // pinned right, the readout shows the value
      {-40.0f, true, -0.49f, "-40.0 dB"},       // pinned right
      {-200.0f, false, -2.65f, "-200.0 dBFS"},  // after reset: left end
      {0.0f, true, -2.65f, "+0.0 dB"},         {2.0f, true, -2.65f, "+2.0 dB"},  // a boost pins left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readout);
    EXPECT_NEAR(dial_angle(c.value, c.is_signed), c.angle, 1e-5f);
    EXPECT_EQ(dial_readout(c.value, c.is_signed), c.readout);
  }
  // The arc at the reference size: 81 points from the left end over the top to the right.
  const auto arc = dial_arc_points({110.0f, 118.0f}, 1.0f, 1.0f, true);
  // The pivot (110, 118) is where meter_dial puts it in a 220 x 130 rectangle: half the width, and
  // 12 px above the bottom.
  ASSERT_EQ(arc.size(), 81u);
  EXPECT_NEAR(arc.front().x, 110.0f + 89.0f * std::cos(-2.65f), 1e-3f);
  EXPECT_NEAR(arc.back().y, 118.0f + 89.0f * std::sin(-0.49f), 1e-3f);
  // Point 20 of 80 stands for -7.5 dB, whose position is sqrt(0.25) = 0.5, so the top of the arc
  // comes a quarter of the way through the list. A linear law would put it at point 40.
  EXPECT_NEAR(arc[20].x, 110.0f + 89.0f * std::cos(2.16f * 0.5f - 2.65f), 1e-3f) << "square-root spacing";
}

// Runs the real plug-in in an offline host and drives its editor through the harness, finding
// controls by the text they draw. A fatal failure in SetUp keeps the test body from running, so
// the tests can use both pointers without checking them.
class Bx4Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<testing::OfflineHost>(plugin::product_description());
    ASSERT_TRUE(host_->activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_->instance());
    ASSERT_NE(harness_, nullptr);
    // Text can be looked up only after it has been drawn, so some frames run before a test starts.
    harness_->run_frames(2);
  }
  Bx4Plugin& bx4() { return host_->plugin_as<Bx4Plugin>(); }
  void click_text(std::string_view text) {
    // The position comes from the text drawn so far, so the label must already be on screen. A
    // failed ASSERT_TRUE leaves this helper but not the calling test, which goes on to its own
    // checks.
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    // Gives the editor frames to handle the click and then draw its result, so callers can check
    // straight away.
    harness_->run_frames(2);
  }
  // Looks for text from the history view. The dial's title is the shorter "GAIN REDUCTION" and
  // does not match.
  bool window_shown() { return !harness_->find_text("GAIN REDUCTION \u00b7 0").empty(); }
  const ImGuiWindow* history_window() {
    const ImGuiWindow* w = nullptr;
    // Dear ImGui keeps windows in this list after they stop being drawn, hence the Active test.
    // The name is compared by its start because it may carry an id suffix after the title. The
    // result is null when no such window is showing.
    for (ImGuiWindow* candidate : harness_->context().imgui_context()->Windows)
      if (std::string_view(candidate->Name).starts_with(kHistoryWindowTitle) && candidate->Active) w = candidate;
    return w;
  }
  // Declared before harness_, and so destroyed after it: the harness is built on this host's
  // instance.
  std::unique_ptr<testing::OfflineHost> host_;
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(Bx4Editor, ReadoutsAfterReset) {
  std::size_t rms_readouts = 0;
  // The exact comparison matters because the detector readout, "Detector -200.0 dBFS peak",
  // contains the same text and must not be counted as a dial.
  for (const auto& r : harness_->find_text("-200.0 dBFS")) rms_readouts += r.text == "-200.0 dBFS";
  EXPECT_EQ(rms_readouts, 2u) << "input and output dials";
  EXPECT_TRUE(harness_->text_record("+0.0 dB")) << "the gain-reduction dial";
  EXPECT_TRUE(harness_->find_drawn_text("Detector -200.0 dBFS peak"));
  for (const char* title : {"INPUT \u00b7 RMS", "OUTPUT \u00b7 RMS", "GAIN REDUCTION"})
    EXPECT_TRUE(harness_->text_record(title)) << title;
}

TEST_F(Bx4Editor, HighPassChoicesFollowTheParameterAndSendOneGesture) {
  host_->set_param("sidechain_hpf", 2);
  harness_->run_frames(2);
  RecordingGuiContext& rec = *harness_->recorder();
  // Drops what was recorded up to here, so the comparison below sees the click's events alone.
  rec.clear();
  click_text("130 Hz");
  // "130 Hz" has the value 3 in a range from 0 to 3, so the normalized value sent is 1.0, between
  // one begin and one end.
  EXPECT_EQ(rec.events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("sidechain_hpf"),
                                                                   RecordingGuiContext::set("sidechain_hpf", 1.0f),
                                                                   RecordingGuiContext::end("sidechain_hpf")}));
  rec.clear();
  click_text("External \u00b7 Aux");
  // The three events are the begin, the set and the end of one gesture; the next line checks that
  // the value also reached the plug-in.
  EXPECT_EQ(rec.events_for("sidechain_active").size(), 3u);
  EXPECT_EQ(bx4().bx4_params()->sidechain_active.value(), true);
}

TEST_F(Bx4Editor, HistoryWindowOpensClosesAndReopensAfterItsCloseButton) {
  EXPECT_FALSE(window_shown()) << "a new editor starts closed";
  click_text(kHistoryButton);
  ASSERT_TRUE(window_shown());
  const ImGuiWindow* w = history_window();
  ASSERT_NE(w, nullptr);
  // On its first opening the window has the default size, kHistoryWindowSize.
  EXPECT_FLOAT_EQ(w->Size.x, 1000.0f);
  EXPECT_FLOAT_EQ(w->Size.y, 420.0f);
  click_text(kHistoryButton);
  EXPECT_FALSE(window_shown()) << "a second click closes it";
  click_text(kHistoryButton);
  ASSERT_TRUE(window_shown());
  // Looked up again after reopening, since the click below needs the window's present position.
  w = history_window();
  ASSERT_NE(w, nullptr);
  // Aims at the close control in the title bar, 10 px in from the right edge and 8 px below the
  // top.
  harness_->click({w->Pos.x + w->Size.x - 10.0f, w->Pos.y + 8.0f});
  harness_->run_frames(2);
  EXPECT_FALSE(window_shown()) << "the title bar's close control clears the flag";
  // The button inverts the stored flag, so this click opens the window only if the close control
  // really stored false; a flag left at true would be turned off here instead.
  click_text(kHistoryButton);
  EXPECT_TRUE(window_shown()) << "and the button opens it again";
}

TEST_F(Bx4Editor, KeyboardPolicy) {
  // The first frame sends the navigation keys; frames without a change send nothing.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::ConsumeListed, kSevenKeys}));
  // The count shows that the frames already run in SetUp sent the policy once, not once per frame.
  EXPECT_EQ(harness_->policy().changes(), 1u);
  harness_->run_frames(5);
  EXPECT_EQ(harness_->policy().changes(), 1u);
  // Ctrl held passes every key to the host.
  harness_->queue(gui::InputEvent::key_event("Control", true, gui::Modifiers{.ctrl = true}));
  harness_->run_frame();
  // In PassAll mode the key list is empty, so the seven navigation keys are released as well.
  EXPECT_EQ(harness_->policy().get(), (plugin::HostKeyboardPolicy{Mode::PassAll, {}}));
}

}  // namespace
}  // namespace brimholt::bx4
