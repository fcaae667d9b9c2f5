// The reference panel's section card: marker, title and the content area with its id.
#include <gtest/gtest.h>

#include <string>

#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

constexpr Color kAccent = Color::from_rgb(226, 207, 121);
constexpr Color kSecond = Color::from_rgb(224, 180, 83);

struct SectionFixture {
  std::string title = "ENVELOPE";
  gui::Rect card = gui::Rect::from_ltrb(100.0f, 50.0f, 500.0f, 350.0f);
  gui::Rect content_max;
  gui::Rect content_clip;
  gui::Id content_id;
  brimholt::testing::GuiHarness h{[this](gui::Ui& ui) {
                                    reference_section(ui, card, title, kAccent, kSecond, [this](gui::Ui& content) {
                                      content_max = content.max_rect();
                                      content_clip = content.clip_rect();
                                      content_id = content.id();
                                      content.label("inside");
                                    });
                                  },
                                  [](gui::Context& ctx) { install_theme(ctx, "kick"); }};
};

TEST(ReferenceSection, TitledCard) {
  SectionFixture f;
  f.h.run_frame();
  EXPECT_EQ(f.content_max, gui::Rect::from_ltrb(116.0f, 96.0f, 484.0f, 334.0f));
  EXPECT_EQ(f.content_clip, f.content_max);
  EXPECT_EQ(f.content_id, gui::Id("reference-panel").with("ENVELOPE"));
  const auto title = f.h.text_record("ENVELOPE");
  ASSERT_TRUE(title);
  EXPECT_NEAR(title->rect.left(), 140.0f, 1e-3f);
  EXPECT_NEAR(title->rect.center().y, 74.0f, 1e-3f);
  EXPECT_EQ(title->font, gui::FontId::proportional(16.0f));
  EXPECT_EQ(title->text_color, Color::from_rgb(238, 239, 242));
  const auto marker = f.h.find_shapes(gui::PaintRecord::Kind::Path, kAccent);
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_TRUE(marker[0].closed);
  EXPECT_EQ(marker[0].points.size(), 6u);
  EXPECT_EQ(marker[0].points[0], (gui::Vec2{122.0f, 67.0f}));
  EXPECT_EQ(marker[0].stroke.width, 1.3f);
  EXPECT_EQ(f.h.find_shapes(gui::PaintRecord::Kind::Mesh).size(), 1u) << "the card backdrop";
}

TEST(ReferenceSection, AnEmptyTitleDrawsNoMarkerAndStartsTheContentHigher) {
  SectionFixture f;
  f.title.clear();
  f.h.run_frame();
  EXPECT_EQ(f.content_max, gui::Rect::from_ltrb(116.0f, 66.0f, 484.0f, 334.0f));
  EXPECT_TRUE(f.h.find_shapes(gui::PaintRecord::Kind::Path, kAccent).empty());
  EXPECT_EQ(f.content_id, gui::Id("reference-panel").with(""));
}

}  // namespace
}  // namespace brimholt::core
