// The two analysis drawers on their own: the histogram view's texts, outline and tooltip over
// a small capture, and the waveform drawer's caption and lanes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/ui/histogram/histogram_view.h"
#include "brimholt_eq/src/ui/waveform/waveform_drawer.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::eq {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

AmplitudeHistogram histogram_of(std::uint64_t bins, std::uint64_t total,
                                std::uint8_t channel = HistogramSettings::kLeft) {
  AmplitudeHistogram h;
  h.channel = channel;
  h.counts.assign(bins, 0);
  h.total = total;
  return h;
}

TEST(HistogramView, BinTooltipTextsAtTheEdges) {
  struct Case {
    std::uint64_t bins;
    std::uint64_t bin;
    std::uint64_t count;
    std::uint64_t total;
    std::uint8_t channel;
    const char* text;
  };
  const Case cases[] = {
      {64, 0, 12, 16384, HistogramSettings::kLeft, "L: [-1.000000, -0.968750) FS \u00b7 12 samples \u00b7 0.073%"},
      // the last bin is closed: +1 is counted in it
      {64, 63, 3, 1000, HistogramSettings::kRight, "R: [0.968750, 1.000000] FS \u00b7 3 samples \u00b7 0.300%"},
      {32, 16, 1, 1, HistogramSettings::kMid, "Mid: [0.000000, 0.062500) FS \u00b7 1 samples \u00b7 100.000%"},
      {512, 511, 0, 0, HistogramSettings::kSide, "Side: [0.996094, 1.000000] FS \u00b7 0 samples \u00b7 0.000%"},
      {512, 255, 0, 0, HistogramSettings::kSide, "Side: [-0.003906, 0.000000) FS \u00b7 0 samples \u00b7 0.000%"},
  };
  for (const Case& c : cases) {
    AmplitudeHistogram h = histogram_of(c.bins, c.total, c.channel);
    h.counts[c.bin] = c.count;
    EXPECT_EQ(histogram_bin_text(h, c.bin), c.text);
  }

  AmplitudeHistogram h = histogram_of(64, 10);
  h.below = 2;
  h.above = 3;
  h.non_finite = 1;
  EXPECT_EQ(histogram_out_of_range_text(h), "L: <\u22121 2 \u00b7 >+1 3 \u00b7 nonfinite 1");
  EXPECT_EQ(
      histogram_window_text(16384, 48000.0f),
      "Latest 0.341 s \u00b7 16384 real samples/channel \u00b7 signed FS \u00b7 Mid=(L+R)/\u221a2, Side=(L\u2212R)/\u221a2");
}

TEST(HistogramView, OutlineKeepsEmptyBinsAtTheBottomAndThePeakAtTheTop) {
  const gui::Rect inner = gui::Rect::from_ltrb(0.0f, 0.0f, 400.0f, 100.0f);
  AmplitudeHistogram h = histogram_of(4, 1011);
  h.counts = {0, 1, 10, 1000};
  std::vector<gui::Vec2> linear;
  std::vector<gui::Vec2> log;
  histogram_step_points(h, 1000, HistogramSettings::kLinear, inner, linear);
  histogram_step_points(h, 1000, HistogramSettings::kLog, inner, log);
  ASSERT_EQ(linear.size(), 8u);
  ASSERT_EQ(log.size(), 8u);
  const float xs[] = {0, 100, 100, 200, 200, 300, 300, 400};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(linear[i].x, xs[i]);
    EXPECT_FLOAT_EQ(log[i].x, xs[i]);
  }
  EXPECT_FLOAT_EQ(linear[0].y, 100.0f);  // empty: bottom in both scales
  EXPECT_FLOAT_EQ(log[0].y, 100.0f);
  EXPECT_FLOAT_EQ(linear[6].y, 0.0f);  // peak: top in both scales
  EXPECT_NEAR(log[6].y, 0.0f, 1e-4f);
  EXPECT_NEAR(linear[2].y, 99.9f, 1e-3f);  // a rare bin hardly shows on the linear scale...
  EXPECT_NEAR(log[2].y, 100.0f - 100.0f * std::log(2.0f) / std::log(1001.0f),
              1e-3f);  // ...and is lifted on the log scale

  // The bin under the pointer: the right edge belongs to the last bin.
  EXPECT_EQ(histogram_bin_at(0.0f, inner, 64), 0u);
  EXPECT_EQ(histogram_bin_at(399.0f, inner, 64), 63u);
  EXPECT_EQ(histogram_bin_at(400.0f, inner, 64), 63u);
  EXPECT_EQ(histogram_peak({}), 1u) << "no channel shown";
}

struct HistogramRig {
  HistogramRig() { capture.restart(48000.0f); }
  void push_input(float left, float right) { capture.push(left, right, left, right, 1.0f); }

  CaptureBuffer capture;
  SpectrumAnalyzer analyzer{48000.0f};
  HistogramSettings settings;
  std::array<AmplitudeHistogram, 4> histograms;
  std::vector<gui::Vec2> points;
  testing::GuiHarness harness{[this](gui::Ui& ui) {
    analyzer.update(capture);
    histogram_view(ui, analyzer, settings, histograms, points);
  }};
};

TEST(HistogramView, WaitsForCapturedSamplesThenShowsTheLatestWindow) {
  HistogramRig rig;
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("Waiting for captured samples"));
  EXPECT_FALSE(rig.harness.text_record("\u22121 FS"));

  // 1000 frames: L holds 1 in 996 of them, then -1, +1.0001, NaN and -2; R is silent.
  for (int i = 0; i < 996; ++i) rig.push_input(1.0f, 0.0f);
  rig.push_input(-1.0f, 0.0f);
  rig.push_input(1.0001f, 0.0f);
  rig.push_input(kNaN, 0.0f);
  rig.push_input(-2.0f, 0.0f);
  rig.harness.run_frame();
  EXPECT_FALSE(rig.harness.text_record("Waiting for captured samples"));
  EXPECT_TRUE(rig.harness.find_drawn_text("Latest 0.021 s \u00b7 1000 real samples/channel"));
  EXPECT_TRUE(rig.harness.text_record("\u22121 FS"));
  EXPECT_TRUE(rig.harness.text_record("+1 FS"));
  // R holds 0 throughout, so its bin 32 is the peak: 1000, not the 16384 the default frames
  // in front of the real ones would give.
  EXPECT_TRUE(rig.harness.text_record("1000 samples / bin (top)"));
  EXPECT_TRUE(rig.harness.find_drawn_text("L: <\u22121 1 \u00b7 >+1 1 \u00b7 nonfinite 1"));
  EXPECT_TRUE(rig.harness.find_drawn_text("R: <\u22121 0 \u00b7 >+1 0 \u00b7 nonfinite 0"));

  // Hovering the right edge of the plot lists the last bin of each shown channel.
  const auto axis = rig.harness.text_record("+1 FS");
  ASSERT_TRUE(axis);
  rig.harness.move_to({axis->rect.center().x - 1.0f, axis->rect.top() - 20.0f});
  rig.harness.run_frames(2);
  EXPECT_TRUE(rig.harness.find_drawn_text("L: [0.968750, 1.000000] FS \u00b7 996 samples \u00b7 99.600%"));
  EXPECT_TRUE(rig.harness.find_drawn_text("R: [0.968750, 1.000000] FS \u00b7 0 samples \u00b7 0.000%"));

  // No channel shown: grid and labels only, the peak label reads 1 and the row is empty.
  rig.settings.channels = {false, false, false, false};
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record("1 samples / bin (top)"));
  EXPECT_FALSE(rig.harness.find_drawn_text("nonfinite"));
}

TEST(WaveformDrawer, CaptionGivesTheShownWindowLength) {
  EXPECT_EQ(waveform_caption(48000.0f), "L / R independent \u00b7 42.7 ms \u00b7 signed linear amplitude");
  EXPECT_EQ(waveform_caption(44100.0f), "L / R independent \u00b7 46.4 ms \u00b7 signed linear amplitude");
}

TEST(WaveformDrawer, FullScaleSineTouchesTheLaneEdgesAndAFlatDifferenceRunsThroughTheCentre) {
  CaptureBuffer capture;
  capture.restart(48000.0f);
  for (int i = 0; i < 4096; ++i) {
    const float s = static_cast<float>(std::sin(2.0 * std::numbers::pi * 750.0 * i / 48000.0));
    const float in = i == 4000 ? kNaN : s;  // a non-finite sample draws on the centre line
    capture.push(in, in, in, in, 1.0f);
  }
  std::vector<CaptureFrame> frames;
  std::vector<gui::Vec2> points;
  testing::GuiHarness harness([&](gui::Ui& ui) {
    ui.style_mut().visuals.selection.stroke.color = gui::Color32::from_rgb(10, 200, 30);
    waveform_drawer(ui, capture, frames, points);
  });
  harness.run_frame();
  EXPECT_TRUE(harness.text_record("L \u00b7 \u00b11.00 FS"));
  EXPECT_TRUE(harness.text_record("R \u00b7 \u00b11.00 FS"));
  EXPECT_TRUE(harness.find_drawn_text("Difference \u00b7 output \u2212 dry"));

  const auto label = harness.text_record("L \u00b7 \u00b11.00 FS");
  ASSERT_TRUE(label);
  const float y0 = label->rect.top() - 2.0f;  // the area's top
  const float lane_top = y0 + 15.0f;
  const float lane_bottom = y0 + 74.0f;
  const float centre = (lane_top + lane_bottom) / 2.0f;
  const auto input = harness.find_shapes(gui::PaintRecord::Kind::Path, kHistoryInputColor);
  const auto output = harness.find_shapes(gui::PaintRecord::Kind::Path, gui::Color32::from_rgb(10, 200, 30));
  const auto difference = harness.find_shapes(gui::PaintRecord::Kind::Path, kHistoryDifferenceColor);
  ASSERT_EQ(input.size(), 2u);  // one per lane
  ASSERT_EQ(output.size(), 2u);
  ASSERT_EQ(difference.size(), 2u);
  const std::vector<gui::Vec2>& left = input[0].points;
  ASSERT_EQ(left.size(), 2048u);
  float lowest = left[0].y;
  float highest = left[0].y;
  for (const gui::Vec2& p : left) {
    lowest = std::max(lowest, p.y);
    highest = std::min(highest, p.y);
  }
  EXPECT_NEAR(highest, lane_top, 0.01f);
  EXPECT_NEAR(lowest, lane_bottom, 0.01f);
  EXPECT_FLOAT_EQ(left[4000 - 2048].y, centre);
  EXPECT_FLOAT_EQ(left.front().x, label->rect.left());  // oldest on the left edge
  EXPECT_EQ(input[0].clip.top(), lane_top);
  for (const gui::Vec2& p : difference[0].points) EXPECT_FLOAT_EQ(p.y, centre);
}

}  // namespace
}  // namespace brimholt::eq
