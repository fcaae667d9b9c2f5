// Renders a demo editor with the header, its session bar and loudness readout, a row of knobs,
// a section card with more knobs, and the output footer under a private X server, and keeps
// the PNG in the build folder for review.
#include <gtest/gtest.h>

#include <tuple>

#include <cstdlib>
#include <string>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/tests/design_demo_editors.h"
#include "brimholt_core/tests/editor_render_support.h"
#include "framework/gui/editor.h"
#include "brimholt_core/tests/editor_rig.h"
#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core {
namespace {

TEST(DesignRender, EditorWithHeaderKnobsReadoutsFooterAndSessionBar) {
  test::ChromeDemo demo;
  const window::testing::PngImage image = test::render_product_editor(
      "eq", demo.rig.setter, demo.rig.params().bypass,
      [&](gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& setter,
          const plugin::BoolParam& bypass) { demo.content(ui, info, id, setter, bypass); },
      "design-system-editor-chrome.png");
  ASSERT_EQ(image.width, 1600);
  EXPECT_TRUE(image.near(2, 2, {5, 8, 14}));
  EXPECT_GT(image.distinct_colours(), 200u);
  EXPECT_GT(image.bright_pixels(60, 40, 1540, 140, 200), 200) << "header texts";
  // The amber true-peak warning of -0.4 dBTP is the only warm colour in the readout's row,
  // which is otherwise drawn in the blue accent and greys.
  int warm = 0;
  for (int y = 60; y < 120; ++y) {
    for (int x = 600; x < 1200; ++x) {
      const auto p = image.rgb(x, y);
      if (p[0] > 120 && p[0] - p[2] > 50) ++warm;
    }
  }
  EXPECT_GT(warm, 20);
}

// The same editor at the smallest size an editor window takes and at 2560 x 1440, kept for
// review beside the 1600 x 900 one.
TEST(DesignRender, ChromeAtTheSmallestAndLargestSizes) {
  test::ChromeDemo demo;
  const float min_w = static_cast<float>(gui::kMinimumEditorSize.width);
  const float min_h = static_cast<float>(gui::kMinimumEditorSize.height);
  for (const auto& [w, h, file] : {std::tuple{min_w, min_h, "design-system-editor-chrome-smallest.png"},
                                   std::tuple{2560.0f, 1440.0f, "design-system-editor-chrome-2560x1440.png"}}) {
    SCOPED_TRACE(file);
    const window::testing::PngImage image = test::render_product_editor(
        "eq", demo.rig.setter, demo.rig.params().bypass,
        [&](gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& setter,
            const plugin::BoolParam& bypass) { demo.content(ui, info, id, setter, bypass); },
        file, w, h);
    EXPECT_GT(image.distinct_colours(), 200u);
  }
}

}  // namespace
}  // namespace brimholt::core
