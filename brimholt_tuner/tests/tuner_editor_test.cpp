// The tuner's editor driven headless through its frame hook: the three sections and the
// footer, the source drop-down as one gesture, the pitch readout from played audio, the
// status text with bypass, the reset button's two requests, and freeze's own tooltip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_tuner/src/lib/tuner_editor.h"
#include "brimholt_tuner/src/lib/tuner_plugin.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"

namespace brimholt::tuner {
namespace {

using testing::RecordingGuiContext;

// The same sine in both channels, computed for 48000 Hz; the fixture activates the host at that
// rate, and another rate would shift the pitch.
testing::Channels tone(std::size_t frames, double f) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    in[0][i] = in[1][i] =
        static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / 48000.0));
  return in;
}

// The panel is 1000 by 500 and starts away from the origin, so a forgotten offset shows. Across,
// 310 + 10 + 680 fill the width; down, 350 + 10 + 100 + 10 + 30 fill the height.
TEST(TunerEditorLayout, SectionsAtTheirFractionsOfThePanel) {
  const TunerPanelLayout l = tuner_panel_layout(gui::Rect::from_ltrb(100.0f, 200.0f, 1100.0f, 700.0f));
  EXPECT_EQ(l.detection, gui::Rect::from_ltrb(100.0f, 200.0f, 410.0f, 550.0f));
  EXPECT_EQ(l.pitch, gui::Rect::from_ltrb(420.0f, 200.0f, 1100.0f, 550.0f));
  EXPECT_EQ(l.measurement, gui::Rect::from_ltrb(100.0f, 560.0f, 1100.0f, 660.0f));
  EXPECT_EQ(l.footer, gui::Rect::from_ltrb(100.0f, 670.0f, 1100.0f, 700.0f));
}

// Runs each test on a freshly activated host with its editor already drawn, because the tests find
// their click targets by the text on screen.
class TunerEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    harness_ = testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness_, nullptr);
    harness_->run_frames(2);
  }
  TunerPlugin& plugin() { return host_.plugin_as<TunerPlugin>(); }
  RecordingGuiContext& recorder() { return *harness_->recorder(); }
  // A failed assertion here leaves only this helper, so the calling test runs on. The frame after
  // the click lets the editor act on it before the next lookup.
  void click_text(std::string_view text) {
    const auto at = harness_->text_center(text);
    ASSERT_TRUE(at) << text;
    harness_->click(*at);
    harness_->run_frame();
  }

  // Declared before the harness, so the harness is destroyed first, while the instance it was made
  // for still exists.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<testing::GuiHarness> harness_;
};

TEST_F(TunerEditor, DrawsTheThreeSectionsAndTheFooter) {
  for (const std::string_view title : {kDetectionTitle, kPitchTitle, kMeasurementTitle})
    EXPECT_TRUE(harness_->text_record(title)) << title;
  for (const char* text : {"Concert A (Hz)", "Window (ms)", "Source", "Auto louder", "Reset analysis + meters",
                           "Direct dry \u00b7 zero latency", "OUTPUT"})
    EXPECT_TRUE(harness_->find_drawn_text(text)) << text;
  EXPECT_TRUE(harness_->find_drawn_text("Waiting for audio capture")) << "nothing played yet";
}

TEST_F(TunerEditor, ReadsThePitchOfWhatPlays) {
  // 9600 frames are 200 ms, more than the default 120 ms window. Both channels are equal, so the
  // automatic source has a tie, and the expected result is left.
  host_.render(tone(9600, 440.0), 512);
  harness_->run_frames(2);
  EXPECT_TRUE(harness_->text_record("A4"));
  EXPECT_TRUE(harness_->find_drawn_text("Source L"));
}

TEST_F(TunerEditor, TheSourceIsChosenInOneGesture) {
  click_text("Auto louder");
  // Drops whatever opening the list recorded, so the comparison covers the choice alone.
  recorder().clear();
  click_text("Right");
  // The host sees the normalized value: index 2 of three variants is 2 / 2 = 1.0, while the
  // parameter itself reads back 2.
  EXPECT_EQ(recorder().events(), (std::vector<RecordingGuiContext::Event>{RecordingGuiContext::begin("source"),
                                                                          RecordingGuiContext::set("source", 1.0f),
                                                                          RecordingGuiContext::end("source")}));
  EXPECT_EQ(plugin().tuner_params()->source.value(), 2);
}

TEST_F(TunerEditor, BypassPausesAndResetAsksBothSides) {
  host_.set_param("bypass", 1);
  harness_->run_frame();
  EXPECT_TRUE(harness_->find_drawn_text("Analysis paused"));
  // No audio is rendered after the click, so both requests are still pending when they are
  // checked.
  click_text(kResetText);
  EXPECT_TRUE(plugin().shared()->reset_requested.load());
  EXPECT_TRUE(plugin().readout()->reset_requested.load());
}

TEST_F(TunerEditor, FreezeExplainsItself) {
  // The lookup text includes the drawn circle in front of the label, not just the parameter's
  // name.
  const auto at = harness_->text_center("\u25CB  Freeze display");
  ASSERT_TRUE(at);
  harness_->move_to(*at);
  harness_->run_frames(3);
  EXPECT_TRUE(harness_->find_drawn_text("Pause analysis and meters"));
}

}  // namespace
}  // namespace brimholt::tuner
