// Renders one editor frame with every widget of the design system's first part under a
// private X server and keeps the PNG in the build folder for review.
#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <memory>
#include <numbers>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/history_plot.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_core/tests/design_test_support.h"
#include "brimholt_core/tests/design_demo_editors.h"
#include "brimholt_core/tests/editor_render_support.h"
#include "framework/gui/editor.h"

namespace brimholt::core {
namespace {

TEST(DesignRender, FrameWithEveryWidget) {
  test::WidgetDemo demo;
  const window::testing::PngImage image = test::render_product_editor(
      "eq", demo.setter, demo.bypass,
      [&](gui::Ui& ui, const ProductInfo& info, std::string_view, const plugin::ParamSetter&,
          const plugin::BoolParam&) { demo.content(ui, info); },
      "design-system-part1.png");
  ASSERT_EQ(image.width, 1600);
  EXPECT_TRUE(image.near(2, 2, {5, 8, 14}));                 // the editor fill outside the backdrop
  EXPECT_GT(image.distinct_colours(), 200u);                 // gradients, glows and anti-aliased text
  EXPECT_GT(image.bright_pixels(0, 0, 1600, 900, 180), 40);  // light text
  // The accent (eq's primary) shows in the captions, toggles, dial arcs and output traces.
  int accent = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.near(x, y, {90, 174, 255}, 12)) ++accent;
  EXPECT_GT(accent, 500);
}

// The same editor at the smallest size an editor window takes and at 2560 x 1440, kept for
// review beside the 1600 x 900 one.
TEST(DesignRender, FrameWithEveryWidgetAtTheSmallestAndLargestSizes) {
  test::WidgetDemo demo;
  const float min_w = static_cast<float>(gui::kMinimumEditorSize.width);
  const float min_h = static_cast<float>(gui::kMinimumEditorSize.height);
  for (const auto& [w, h, file] : {std::tuple{min_w, min_h, "design-system-part1-smallest.png"},
                                   std::tuple{2560.0f, 1440.0f, "design-system-part1-2560x1440.png"}}) {
    SCOPED_TRACE(file);
    const window::testing::PngImage image = test::render_product_editor(
        "eq", demo.setter, demo.bypass,
        [&](gui::Ui& ui, const ProductInfo& info, std::string_view, const plugin::ParamSetter&,
            const plugin::BoolParam&) { demo.content(ui, info); },
        file, w, h);
    EXPECT_GT(image.distinct_colours(), 200u);
  }
}

}  // namespace
}  // namespace brimholt::core
