// The waveform monitor's view drawn headless: legend, caption, the two lanes and their traces
// in the shared scale, the all-zero start, and the message when the copy was overtaken.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::pulse {
namespace {

// Differs from the view's fixed trace colours, so that the output trace, which takes the style's
// selection colour, can be picked out by colour alone.
constexpr gui::Color32 kAccent = gui::Color32::from_rgb(10, 200, 30);

// Draws the view in a 600 px wide area on an 800 x 600 surface. The drawing callback captures
// `this`, so a rig must stay where it was constructed.
struct ViewRig {
  explicit ViewRig(float height = 400.0f)
      : harness(
            [this, height](gui::Ui& ui) {
              // Set inside the frame callback, before the view is drawn, because the view takes
              // its accent from the style at that moment.
              ui.style_mut().visuals.selection.stroke.color = kAccent;
              ui.allocate_ui_with_layout({600.0f, height}, gui::Layout::top_down(gui::Align::Min),
                                         [this](gui::Ui& area) { response = waveform_view(area, *buffer, *storage); });
            },
            {}, testing::HarnessOptions{800.0f, 600.0f}) {}

  std::unique_ptr<WaveformBuffer> buffer = std::make_unique<WaveformBuffer>(48000.0f);
  std::unique_ptr<WaveformViewStorage> storage = std::make_unique<WaveformViewStorage>();
  gui::Response response;
  // Declared last: the buffer, storage and response its callback uses are built before it and
  // destroyed after it, whatever the order in the initialiser list.
  testing::GuiHarness harness;
};

TEST(WaveformViewDrawn, AFreshBufferShowsSixFlatLinesAtTheLaneCentres) {
  ViewRig rig;
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.find_drawn_text("INPUT"));
  EXPECT_TRUE(rig.harness.find_drawn_text("AUDIBLE OUTPUT"));
  EXPECT_TRUE(rig.harness.find_drawn_text("ADDED / REMOVED \u00b7 OUTPUT \u2212 INPUT"));
  // Only the middle of the caption is sought; 2048 frames at the rig's 48 kHz give the 42.7 ms.
  EXPECT_TRUE(rig.harness.find_drawn_text("42.7 ms \u00b7 shared \u00b11.00 FS scale"));
  const auto left = rig.harness.text_record("L \u00b7 \u00b11.00 FS");
  const auto right = rig.harness.text_record("R \u00b7 \u00b11.00 FS");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->font, gui::FontId::monospace(10.0f));
  EXPECT_EQ(left->text_color, kWaveformLabelColor);

  const gui::Color32 colors[] = {kWaveformInputColor, kAccent, kWaveformDifferenceColor};
  for (const gui::Color32 c : colors) {
    const auto lines = rig.harness.find_shapes(gui::PaintRecord::Kind::Path, c);
    // The paths of one colour come in lane order, so index 0 is the left channel and index 1 the
    // right.
    ASSERT_EQ(lines.size(), 2u) << "one per lane";
    for (int lane = 0; lane < 2; ++lane) {
      const auto& path = lines[static_cast<std::size_t>(lane)];
      ASSERT_EQ(path.points.size(), kWaveformWindow);
      EXPECT_EQ(path.stroke.width, kWaveformTraceWidth);
      // Each trace is clipped to its lane's plot, so the clip rectangle gives the lane's centre
      // without repeating the layout here.
      const float centre = (path.clip.top() + path.clip.bottom()) / 2.0f;
      for (const gui::Vec2& p : path.points) ASSERT_FLOAT_EQ(p.y, centre);
    }
  }
  // The lanes: label 3 px and plot 16 px under each half's top, 6 px in from the sides.
  const float plot_top = left->rect.top() - 3.0f;
  const auto inputs = rig.harness.find_shapes(gui::PaintRecord::Kind::Path, kWaveformInputColor);
  EXPECT_FLOAT_EQ(inputs[0].clip.top(), plot_top + 16.0f);
  EXPECT_FLOAT_EQ(inputs[0].clip.left(), left->rect.left());
  // The two labels are half the plot's height apart, because the right lane starts where the upper
  // half ends.
  EXPECT_FLOAT_EQ(right->rect.top() - 3.0f - plot_top, rig.response.rect.height() / 2.0f);
  EXPECT_FLOAT_EQ(inputs[1].clip.bottom(), rig.response.rect.bottom() - 6.0f);
}

TEST(WaveformViewDrawn, ALoudOutputWidensTheSharedScale) {
  ViewRig rig;
  // After 3000 pushes the window holds frames 952 to 2999, so the peak at 2500 is inside it. The
  // right channel stays silent, yet its label must show the widened scale as well.
  for (int i = 0; i < 3000; ++i) rig.buffer->push({0.5f, 0.0f}, {i == 2500 ? 2.0f : 0.5f, 0.0f});
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("L \u00b7 \u00b12.00 FS"));
  EXPECT_TRUE(rig.harness.text_record("R \u00b7 \u00b12.00 FS"));
  EXPECT_TRUE(rig.harness.find_drawn_text("shared \u00b12.00 FS scale"));
  const auto diff = rig.harness.find_shapes(gui::PaintRecord::Kind::Path, kWaveformDifferenceColor);
  ASSERT_EQ(diff.size(), 2u);
  const gui::Rect lane = diff[0].clip;
  const float centre = (lane.top() + lane.bottom()) / 2.0f;
  // The peak's index in the window: 2500 - (3000 - 2048) = 1548.
  const std::size_t k = 2500 - (3000 - kWaveformWindow);
  // The difference is 2.0 - 0.5 = 1.5, which at scale 2 is 0.75 of the half height above the
  // centre.
  EXPECT_FLOAT_EQ(diff[0].points[k].y, centre - 0.75f * lane.height() / 2.0f);
}

// An area of 120 px is less than the minimum, so the plot has to grow beyond what it was offered;
// with 500 px it takes more than the minimum.
TEST(WaveformViewDrawn, PlotIsAtLeast160High) {
  ViewRig rig(120.0f);
  rig.harness.run_frame();
  EXPECT_GE(rig.response.rect.height(), kWaveformMinPlotHeight);
  ViewRig tall(500.0f);
  tall.harness.run_frame();
  EXPECT_GT(tall.response.rect.height(), kWaveformMinPlotHeight);
}

// Calls the drawing function directly with its success flag false, so the refused copy is shown
// without a racing writer. The frames are a valid window of zeros: if the flag were ignored, six
// flat lines would appear.
TEST(WaveformViewDrawn, AnOvertakenCopyShowsTheMessageInstead) {
  std::vector<gui::Vec2> points;
  const std::vector<WaveformFrame> frames(kWaveformWindow);
  gui::Response response;
  testing::GuiHarness harness([&](gui::Ui& ui) { response = draw_waveform(ui, frames, false, 48000.0f, points); });
  harness.run_frame();
  const auto message = harness.text_record(kAcquiringAudioText);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text_color, kWaveformLabelColor);
  EXPECT_EQ(message->font, gui::FontId::proportional(12.0f));
  // Half a pixel of tolerance leaves room for the text's placement being rounded.
  EXPECT_NEAR(message->rect.center().x, response.rect.center().x, 0.5f);
  EXPECT_NEAR(message->rect.center().y, response.rect.center().y, 0.5f);
  EXPECT_TRUE(harness.find_shapes(gui::PaintRecord::Kind::Path).empty()) << "no traces";
  EXPECT_FALSE(harness.text_record("L \u00b7 \u00b11.00 FS"));
  EXPECT_TRUE(harness.find_drawn_text("INPUT")) << "the legend and caption stay";
}

}  // namespace
}  // namespace brimholt::pulse
