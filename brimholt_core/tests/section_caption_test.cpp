// Section caption: spacing in a column and the accent it takes.
#include <gtest/gtest.h>

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_core/tests/design_test_support.h"

namespace brimholt::core {
namespace {

// The callback fills column and next while a frame runs and the checks read them afterwards, so
// neither means anything before the first run_frame.
TEST(SectionCaption, SpacingAndAccentInAColumn) {
  gui::Rect column;
  gui::Rect next;
  std::optional<Color> accent;
  testing::GuiHarness h = test::themed_harness(
      [&](gui::Ui& ui) {
        gui::Ui col = ui.child_ui(gui::Rect::from_ltrb(100, 50, 500, 500), gui::Layout::top_down(), "column");
        // Without an override the column keeps the theme's selection stroke, which has to be the
        // primary colour of "kick". The callback reads accent by reference, so setting it between
        // two frames recolours the same caption.
        if (accent) col.style_mut().visuals.selection.stroke.color = *accent;
        column = col.max_rect();
        section_caption(col, "AMPLITUDE DISTRIBUTION");
        // A 10 by 10 block placed after the caption shows where the next widget would start, and
        // so how much room the caption leaves below itself.
        next = col.allocate_space({10, 10});
      },
      "kick");
  h.run_frame();
  auto caption = h.text_record("AMPLITUDE DISTRIBUTION");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->rect.top(), column.top() + 8.0f);
  EXPECT_EQ(caption->font, gui::FontId::proportional(15.0f));
  EXPECT_EQ(caption->text_color, product_info("kick").primary);
  const float item_spacing = h.context().style().spacing.item_spacing.y;
  EXPECT_EQ(next.top(), caption->rect.bottom() + item_spacing + 2.0f);

  accent = Color::from_rgb(10, 200, 30);
  h.run_frame();
  caption = h.text_record("AMPLITUDE DISTRIBUTION");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text_color, Color::from_rgb(10, 200, 30));
}

// The harness theme is for "duck" but the frame is built for "noise". Expecting the noise primary
// proves that the caption follows the frame's product and not the surrounding theme.
TEST(SectionCaption, TakesThePrimaryInsideTheEditor) {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  testing::GuiHarness h = test::themed_harness(
      [&](gui::Ui& root) {
        product_frame(
            root, "noise", setter, bypass,
            [](gui::Ui& ui, const ProductInfo&, std::string_view, const plugin::ParamSetter&,
               const plugin::BoolParam&) { ui.horizontal([](gui::Ui& row) { section_caption(row, "SPECTRUM"); }); });
      },
      "duck");
  h.run_frame();
  const auto caption = h.text_record("SPECTRUM");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->text_color, product_info("noise").primary);
}

}  // namespace
}  // namespace brimholt::core
