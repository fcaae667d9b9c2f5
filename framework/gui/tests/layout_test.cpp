#include "framework/gui/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/gui/ui.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

// Runs one frame of `f` in a 400 x 300 window with item spacing (12, 8).
template <class F>
void frame(F&& f) {
  testing::GuiHarness h(
      [&](Ui& ui) {
        ui.style_mut().spacing.item_spacing = {12.0f, 8.0f};
        f(ui);
      },
      {}, {.width = 400.0f, .height = 300.0f});
  h.run_frame();
}

TEST(Layout, VerticalSpaceAndItemSpacing) {
  frame([](Ui& ui) {
    ui.add_space(8.0f);
    const Rect caption = ui.allocate_space({50, 15});
    ui.add_space(2.0f);
    const Rect next = ui.allocate_space({30, 10});
    EXPECT_FLOAT_EQ(caption.top(), 8.0f) << "space adds no item spacing";
    EXPECT_FLOAT_EQ(next.top(), caption.bottom() + 8.0f + 2.0f);
    EXPECT_FLOAT_EQ(ui.available_height(), 300.0f - (next.bottom() + 8.0f));
    EXPECT_FLOAT_EQ(ui.available_width(), 400.0f);
    EXPECT_EQ(ui.min_rect(), Rect::from_ltrb(0, 0, 50, next.bottom()));
  });
}

TEST(Layout, CrossAlignmentOfAColumn) {
  frame([](Ui& ui) {
    ui.with_layout(Layout::top_down(Align::Center), [](Ui& col) {
      const Rect r = col.allocate_space({100, 10});
      EXPECT_FLOAT_EQ(r.center().x, 200.0f);
    });
    ui.with_layout(Layout::top_down_justified(), [](Ui& col) {
      const Rect r = col.allocate_space({100, 10});
      EXPECT_FLOAT_EQ(r.width(), 400.0f);
    });
  });
}

TEST(Layout, HorizontalRowCentresItemsInOneControlHeight) {
  frame([](Ui& ui) {
    const float row_h = ui.style().spacing.interact_size.y;
    const auto row = ui.horizontal([&](Ui& r) {
      const Rect a = r.allocate_space({40, 10});
      const Rect b = r.allocate_space({30, row_h});
      EXPECT_FLOAT_EQ(a.left(), 0.0f);
      EXPECT_FLOAT_EQ(b.left(), 40.0f + 12.0f);
      EXPECT_FLOAT_EQ(a.center().y, row_h / 2.0f);
      EXPECT_FLOAT_EQ(b.top(), 0.0f);
      EXPECT_FLOAT_EQ(r.available_width(), 400.0f - (b.right() + 12.0f));
    });
    // The parent advances past the row.
    const Rect below = ui.allocate_space({10, 10});
    EXPECT_FLOAT_EQ(below.top(), row.response.rect.bottom() + 8.0f);
  });
}

TEST(Layout, WrappingRowContinuesOnTheNextRow) {
  frame([](Ui& ui) {
    ui.horizontal_wrapped([](Ui& r) {
      std::vector<Rect> chips;
      for (int i = 0; i < 5; ++i) chips.push_back(r.allocate_space({120, 20}));
      // 120 + 12 + 120 + 12 + 120 = 384 fits in 400; the fourth starts a new row.
      EXPECT_FLOAT_EQ(chips[2].left(), 264.0f);
      EXPECT_FLOAT_EQ(chips[3].left(), 0.0f);
      EXPECT_FLOAT_EQ(chips[3].top(), chips[0].bottom() + 8.0f);
      EXPECT_FLOAT_EQ(chips[4].left(), 132.0f);
    });
  });
}

// A scope in a wrapping row (a disabled group, an id scope) is part of the row: its items
// wrap with the others instead of running past the row's end, and what follows goes on
// after them.
TEST(Layout, ScopesInAWrappingRowWrapWithIt) {
  frame([](Ui& ui) {
    ui.horizontal_wrapped([](Ui& r) {
      const Rect a = r.allocate_space({120, 20});
      const Rect b = r.allocate_space({120, 20});
      Rect inside;
      const Response scope = r.add_enabled_ui(false, [&](Ui& s) { inside = s.allocate_space({200, 20}); }).response;
      const Rect after = r.allocate_space({50, 20});
      EXPECT_FLOAT_EQ(b.left(), 132.0f);
      EXPECT_FLOAT_EQ(inside.left(), 0.0f) << "264 + 200 passes 400: the scope's item starts the next row";
      EXPECT_FLOAT_EQ(inside.top(), a.bottom() + 8.0f);
      EXPECT_FLOAT_EQ(after.left(), 212.0f);
      EXPECT_FLOAT_EQ(after.top(), inside.top());
      EXPECT_EQ(scope.rect, inside) << "the scope covers only what it placed";
      EXPECT_FALSE(scope.enabled);
    });
  });
}

TEST(Layout, RightToLeftStartsAtTheRightEdgeAndNestedRowsFollowIt) {
  frame([](Ui& ui) {
    ui.with_layout(Layout::right_to_left(Align::Center), [](Ui& r) {
      const Rect a = r.allocate_space({50, 10});
      const Rect b = r.allocate_space({20, 10});
      EXPECT_FLOAT_EQ(a.right(), 400.0f);
      EXPECT_FLOAT_EQ(b.right(), 350.0f - 12.0f);
      EXPECT_TRUE(r.layout().prefer_right_to_left());
      r.horizontal([](Ui& inner) { EXPECT_EQ(inner.layout().main_dir, Direction::RightToLeft); });
    });
  });
}

TEST(Layout, ColumnOfFixedSizeInsideARow) {
  frame([](Ui& ui) {
    ui.with_layout(Layout::left_to_right(Align::Min), [](Ui& strip) {
      const float h = strip.available_height();
      const auto col = strip.allocate_ui_with_layout({132, h}, Layout::top_down(Align::Min), [](Ui& c) {
        c.set_min_width(132.0f);
        c.allocate_space({20, 20});
        EXPECT_FLOAT_EQ(c.available_width(), 132.0f);
      });
      EXPECT_FLOAT_EQ(col.response.rect.width(), 132.0f);
      const Rect next = strip.allocate_space({10, 10});
      EXPECT_FLOAT_EQ(next.left(), 132.0f + 12.0f);
    });
  });
}

TEST(Layout, ChildUiClipsToTheParentAndSaltsItsId) {
  frame([](Ui& ui) {
    ui.set_clip_rect(Rect::from_ltrb(0, 0, 300, 200));
    Ui child = ui.child_ui(Rect::from_ltrb(250, 150, 350, 250), Layout::top_down(Align::Min), "reference-panel");
    EXPECT_EQ(child.clip_rect(), Rect::from_ltrb(250, 150, 300, 200));
    EXPECT_EQ(child.id(), ui.id().with("reference-panel"));
    // The same child id a second time in one frame is salted with its index.
    Ui again = ui.child_ui(Rect::from_ltrb(0, 0, 10, 10), Layout::top_down(Align::Min), "reference-panel");
    EXPECT_NE(again.id(), child.id());
    EXPECT_EQ(again.id(), ui.id().with("reference-panel").with(std::uint64_t{1}));
    // Painting in the child is clipped to its clip rect.
    EXPECT_EQ(child.painter().clip_rect(), child.clip_rect());
  });
}

TEST(Layout, ChildIdsAreStableAcrossFrames) {
  std::vector<Id> ids;
  testing::GuiHarness h([&](Ui& ui) {
    ui.horizontal([&](Ui& r) { ids.push_back(r.id()); });
    ids.push_back(ui.child_ui(ui.max_rect(), Layout::top_down(), "x").id());
    ids.push_back(ui.child_ui(ui.max_rect(), Layout::top_down(), "x").id());
  });
  h.run_frame();
  h.run_frame();
  ASSERT_EQ(ids.size(), 6u);
  EXPECT_EQ(ids[0], ids[3]);
  EXPECT_EQ(ids[1], ids[4]);
  EXPECT_EQ(ids[2], ids[5]);
}

TEST(Layout, LabelsWrapInColumnsNotInRows) {
  testing::GuiHarness h([&](Ui& ui) {
    ui.allocate_ui_with_layout({120, 300}, Layout::top_down(Align::Min), [](Ui& col) {
      const Response r = col.label("several words that cannot fit on one line of this narrow column");
      EXPECT_LE(r.rect.width(), 120.0f);
      EXPECT_GT(r.rect.height(), 3.0f * col.style().font(TextStyle::Body).size);
    });
    ui.horizontal([](Ui& row) {
      const Response r = row.label("several words that stay on one line");
      EXPECT_FLOAT_EQ(r.rect.height(), row.style().font(TextStyle::Body).size);
    });
  });
  h.run_frame();
}

}  // namespace
}  // namespace brimholt::gui
