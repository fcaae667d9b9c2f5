// Every measurement display rendered offscreen at 1200 x 500 (the stereo field at 1200 x 560) from one kind-13 record fed the
// fixed programme, with the pointer over the plot so the hover texts show; the PNGs are kept
// for review. Needs an X display (run under framework/testing/with_xvfb.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/tests/display_programme.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/gui/runtime.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::analysis {
namespace {

struct KindRender {
  AnalysisKind kind;
  const char* file;
  float pointer_x;  // where the pointer hovers, as a fraction of the width (below the top margin)
  float height = 500.0f;
};

constexpr KindRender kRenders[] = {
    {0, "display_0_scope.png", 0.5f},
    {1, "display_1_spectrum.png", 0.45f},
    // The field's plot and its correlation history are 420 px on their own.
    {2, "display_2_stereo_field.png", 0.5f, 560.0f},
    {3, "display_3_waterfall.png", 0.4f},
    {4, "display_4_crest.png", 0.5f},
    {5, "display_5_third_octave.png", 0.52f},
    {6, "display_6_tonal_balance.png", 0.5f},
    {8, "display_8_reference.png", 0.6f},
    {9, "display_9_flux.png", 0.5f},
    {10, "display_10_histogram.png", 0.55f},
    {11, "display_11_clip_events.png", 0.5f},
    {12, "display_12_envelope.png", 0.5f},
    // Last: a kind-13 view holds no pitch estimator and shows the no-pitch display; its
    // analysis stamp would hold the reference's next analysis back for 100 ms.
    {7, "display_7_pitch.png", 0.5f},
};

// The settings the stereo analyser's workspaces hand the view for each kind.
AnalysisSettings settings_for(AnalysisKind kind) {
  AnalysisSettings s;
  s.window_ms = kind == 3 || kind == 4 || kind == 9 || kind == 11 ? 100.0f : 50.0f;
  s.time_seconds = 5.0f;
  if (kind == 0) s.option = 1;  // rising zero crossing
  if (kind == 9) s.threshold = 0.3f;
  if (kind == 11) s.threshold = -1.0f;
  if (kind == 12) s.threshold = -12.0f;
  if (kind == 8) s.max_lag = 2048;
  return s;
}

TEST(DisplayRenders, EveryKind) {
  testing::Programme programme;
  testing::feed_programme(programme, 6.0);
  AnalysisView view(13);
  AnalysisSettings settings;
  gui::GuiRuntime runtime([](gui::Context& ctx) { core::install_theme(ctx, "svx"); },
                          [&](gui::Ui& ui) {
                            const gui::Rect area = ui.max_rect().shrink(8.0f);
                            gui::Ui inner = ui.child_ui(area, gui::Layout::top_down(gui::Align::Min), "display");
                            view.ui(inner, *programme.shared, settings);
                          });
  for (const KindRender& k : kRenders) {
    view.switch_kind(k.kind);
    settings = settings_for(k.kind);
    gui::FrameInput input;
    input.width = 1200.0f;
    input.height = k.height;
    input.events.push_back(gui::InputEvent::pointer_moved(1200.0f * k.pointer_x, 150.0f));
    const std::string path = std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + k.file;
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(window::render_to_png(runtime, input, 4, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    const window::testing::PngImage image = window::testing::PngImage::load(path);
    EXPECT_EQ(image.width, 1200) << k.file;
    EXPECT_EQ(image.height, static_cast<int>(k.height)) << k.file;
    EXPECT_GT(image.distinct_colours(), 100u) << k.file << ": a drawn display, not a blank frame";
  }
}

}  // namespace
}  // namespace brimholt::analysis
