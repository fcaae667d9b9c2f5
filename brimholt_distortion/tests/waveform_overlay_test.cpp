// The waveform overlay: its AUTO range, texts and column partition, and what it draws from a
// capture ring (headless frames).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_core/src/design/theme.h"
#include "brimholt_distortion/src/ui/waveform/waveform_overlay.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::distortion {
namespace {

// Checks the overlay in two layers. The first tests call its helper functions directly, on
// snapshots and widths made up for the purpose. The later ones push frames into a capture ring,
// run a headless GUI frame through OverlayRig and read back the recorded shapes and texts. What is
// pushed, cleared or switched shows only after the next run_frame, so each check of the drawing
// follows one.
TEST(WaveformOverlay, AutoRange) {
  struct Case {
    float peak;
    float range;
  };
  // The range is a fixed step with headroom above the peak, so 0.5 gives 1.0 and 0.9 already gives
  // 2.0. Silence gives the floor of 0.01.
  for (const Case c : {Case{0.0f, 0.01f}, Case{0.5f, 1.0f}, Case{0.9f, 2.0f}, Case{0.19f, 0.25f}}) {
    auto frames = std::make_unique<echo::WaveformSnapshot>();
    (*frames)[1500].output_right = -c.peak;
    (*frames)[3].input_left = std::numeric_limits<float>::infinity();  // counts as 0
    // The peak sits in one frame of one channel and is negative, so the range has to look at
    // magnitudes over the whole snapshot.
    EXPECT_FLOAT_EQ(overlay_range(*frames, false), c.range) << c.peak;
  }
  EXPECT_EQ(overlay_top_label(0.01f), "+0.010 FS");
  EXPECT_EQ(overlay_bottom_label(0.01f), "\u22120.010 FS");
}

TEST(WaveformOverlay, TheResidualCanEnlargeTheRange) {
  auto frames = std::make_unique<echo::WaveformSnapshot>();
  (*frames)[0].input_left = 0.5f;
  (*frames)[0].output_left = -0.5f;
  EXPECT_FLOAT_EQ(overlay_range(*frames, false), 1.0f);
  // The residual is output minus input, here -0.5 - 0.5 = -1, twice the peak of either signal. It
  // counts only when the flag asks for it.
  EXPECT_FLOAT_EQ(overlay_range(*frames, true), 2.0f);  // the residual peaks at 1.0
}

TEST(WaveformOverlay, FooterNamesTheWindowAndRange) {
  // The window is 2048 frames: 2048 / 48000 is 42.7 ms, and at 44100 Hz it is 46.4 ms.
  EXPECT_TRUE(overlay_footer(48000.0f, 1.0f).starts_with("42.7 ms")) << overlay_footer(48000.0f, 1.0f);
  EXPECT_EQ(overlay_footer(44100.0f, 0.25f), "46.4 ms \u00b7 AUTO \u00b10.250 FS \u00b7 aligned stereo capture");
}

TEST(WaveformOverlay, LaneColumnPartition) {
  struct Case {
    float width;
    std::size_t columns;
    std::size_t second_column_first;
  };
  // The column count follows the width but stays between 2 and 2048, and NaN gives the minimum.
  // Column j starts at 2048 j / n rounded down: with three columns the second starts at 682.
  for (const Case c : {Case{1.0f, 2, 1024}, Case{2.0f, 2, 1024}, Case{3.0f, 3, 682}, Case{4000.0f, 2048, 1},
                       Case{std::numeric_limits<float>::quiet_NaN(), 2, 1024}}) {
    SCOPED_TRACE(c.width);
    const std::size_t n = lane_column_count(c.width);
    EXPECT_EQ(n, c.columns);
    EXPECT_EQ(lane_column_frames(1, n).first, c.second_column_first);
    // The columns cover every frame once, in order.
    std::size_t next = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const auto [first, last] = lane_column_frames(j, n);
      EXPECT_EQ(first, next);
      // No column may be empty, which is why the count cannot exceed the number of frames.
      EXPECT_LT(first, last);
      next = last;
    }
    EXPECT_EQ(next, 2048u);
  }
}

// The overlay alone in a harness over a ring of its own.
struct OverlayRig {
  // The draw callback holds this and reads the members on every frame, so a test can change
  // capture or residual between frames. A rig must therefore stay where it was built.
  OverlayRig()
      : harness([this](gui::Ui& ui) { response = waveform_overlay(ui, capture, 300.0f, residual, *storage); },
                [](gui::Context& ctx) { core::install_theme(ctx, "distortion"); },
                testing::HarnessOptions{600.0f, 400.0f}) {}

  // Polylines of 2048 points: the traces.
  std::vector<gui::PaintRecord> traces() const {
    std::vector<gui::PaintRecord> out;
    for (const gui::PaintRecord& r : harness.find_shapes(gui::PaintRecord::Kind::Path))
      if (r.points.size() == 2048) out.push_back(r);
    return out;
  }

  echo::WaveformCapture capture;
  std::unique_ptr<WaveformOverlayStorage> storage = std::make_unique<WaveformOverlayStorage>();
  bool residual = false;
  gui::Response response;
  // Declared last, so the members its callback uses are constructed before it and destroyed after
  // it.
  testing::GuiHarness harness;
};

TEST(WaveformOverlay, ThousandFramesFillTheRightOfTheWidth) {
  OverlayRig rig;
  rig.capture.set_sample_rate(48000.0f);
  // Fewer frames than the ring holds: 2048 - 1000 = 1048 older places are still zero, and the
  // newest frames take the right end.
  for (int i = 0; i < 1000; ++i) rig.capture.push({0.5f, 0.25f}, {0.4f, 0.2f});
  rig.harness.run_frame();
  const auto traces = rig.traces();
  ASSERT_EQ(traces.size(), 4u) << "input and output, right then left";
  for (const gui::PaintRecord& t : traces) {
    // The first point belongs to a place not yet filled, so it gives the zero line of its lane.
    const float centre = t.points[0].y;
    for (std::size_t i = 0; i < 1048; ++i) ASSERT_EQ(t.points[i].y, centre) << i;
    // Positive samples lie above the centre, which means a smaller y.
    for (std::size_t i = 1048; i < 2048; ++i) ASSERT_LT(t.points[i].y, centre) << i;
  }
  EXPECT_TRUE(rig.harness.text_record("+1.000 FS"));
  EXPECT_FALSE(rig.harness.text_record(std::string(kOverlayAcquiring)));

  rig.residual = true;
  rig.harness.run_frame();
  EXPECT_EQ(rig.traces().size(), 6u) << "the two residual traces join on the next frame";
}

TEST(WaveformOverlay, AcquiringAfterAClearUntilAFrameArrives) {
  OverlayRig rig;
  // 3000 frames are more than the 2048 the ring holds, so it has wrapped before the clear.
  for (int i = 0; i < 3000; ++i) rig.capture.push({0.1f, 0.1f}, {0.1f, 0.1f});
  rig.harness.run_frame();
  EXPECT_FALSE(rig.harness.text_record(std::string(kOverlayAcquiring)));
  rig.capture.clear();
  rig.harness.run_frame();
  EXPECT_TRUE(rig.harness.text_record(std::string(kOverlayAcquiring)));
  EXPECT_TRUE(rig.traces().empty());
  EXPECT_TRUE(rig.harness.text_record("+0.010 FS")) << "the cleared ring's zeros give the floor";
  // A single frame ends the acquiring state; the traces come back at once, without waiting for a
  // full ring.
  rig.capture.push({0.1f, 0.1f}, {0.1f, 0.1f});
  rig.harness.run_frame();
  EXPECT_FALSE(rig.harness.text_record(std::string(kOverlayAcquiring)));
  EXPECT_EQ(rig.traces().size(), 4u);
}

}  // namespace
}  // namespace brimholt::distortion
