// The equaliser's editor rendered offscreen on Windows (WGL under Wine) from the same scene
// as the Linux render at 1600 x 900, compared with that render pixel by pixel: the two
// rasterisers may round edges and glyphs differently, nothing more. The Windows image is
// kept beside the Linux one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_eq/tests/eq_render_scene.h"
#include "framework/gui/editor.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

// A channel may differ by this much (antialiasing coverage, glyph edges)...
constexpr int kChannelTolerance = 24;
// ...and this share of the pixels by more (a glyph edge one pixel over).
constexpr double kOutlierShare = 0.005;

TEST(EqWindowsRender, TheEditorAt1600x900MatchesTheLinuxRender) {
  const std::string linux_png = std::string(BRIMHOLT_LINUX_ARTIFACTS) + "/eq-editor-1600x900.png";
  const window::testing::PngImage linux_image = window::testing::PngImage::load(linux_png);
  ASSERT_GT(linux_image.width, 0) << "no Linux render at " << linux_png
                                  << ": run the Linux build's brimholt_eq display tests first";

  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(prepare_render_scene(host));
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  const window::testing::PngImage image = testing::render_editor(
      *editor, host.instance(), BRIMHOLT_LINUX_ARTIFACTS,
      testing::EditorRender{1600, 900, "eq-editor-1600x900-windows.png", render_scene_selection(1, "")});
  ASSERT_EQ(image.width, linux_image.width);
  ASSERT_EQ(image.height, linux_image.height);

  std::size_t outliers = 0;
  int worst = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto a = image.rgb(x, y);
      const auto b = linux_image.rgb(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
      worst = std::max(worst, d);
      if (d > kChannelTolerance) ++outliers;
    }
  }
  const double share = static_cast<double>(outliers) / (static_cast<double>(image.width) * image.height);
  std::cout << "Windows render against Linux: largest channel difference " << worst << ", " << outliers
            << " pixels beyond " << kChannelTolerance << " (" << share * 100.0 << " %)\n";
  EXPECT_LE(share, kOutlierShare) << "the Windows render differs from the Linux one";
}

}  // namespace
}  // namespace brimholt::eq
