// The layout checks the product editors' layout tests run: fixture editors with a known
// fault fail them, with the finding that names the fault; sound layouts pass.
#include "framework/testing/layout_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "framework/gui/containers.h"
#include "framework/gui/ui.h"
#include "framework/gui/widgets.h"

namespace brimholt::gui {
namespace {

using testing::LayoutFinding;

const std::vector<plugin::EditorSize> kSizes = {{640, 400}, {1600, 900}};

// A fixed panel of 300 x 120 points at (20, 20), as product editors lay out sections.
void in_panel(Ui& ui, const std::function<void(Ui&)>& body) {
  Ui panel = ui.child_ui(Rect::from_min_size({20, 20}, {300, 120}), Layout::top_down(Align::Min), "panel");
  body(panel);
}

struct Fixture {
  const char* name;
  std::function<void(Ui&)> frame;
  std::optional<LayoutFinding::Kind> expected;  // nullopt: the layout holds
};

TEST(LayoutCheck, FixtureEditorsWithAFaultFailAndSoundOnesPass) {
  const Fixture fixtures[] = {
      {"two labels drawn over each other",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           panel.label("Threshold");
           Ui over = panel.child_ui(Rect::from_min_size(panel.min_rect().min + Vec2{20, 4}, {200, 30}),
                                    Layout::top_down(Align::Min), "over");
           over.label("-18.0 dB");
         });
       },
       LayoutFinding::Kind::TextOverlap},
      {"a button pushed out of its panel by a wide row",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           panel.horizontal([](Ui& row) {
             row.allocate_space({280, 20});
             (void)row.button("Reset");
           });
         });
       },
       LayoutFinding::Kind::WidgetUnreachable},
      {"a caption wider than its drop-down",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           ComboBox("kind").selected_text(RichText("High Cut / Low-pass")).width(60).show_ui(panel, [](Ui&) {});
         });
       },
       LayoutFinding::Kind::TextClipped},
      {"a label below the bottom of a fixed panel",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           panel.allocate_space({10, 130});
           panel.label("Range");
         });
       },
       LayoutFinding::Kind::TextClipped},
      {"controls below the fold of a scroll area",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           ScrollArea::vertical().show(panel, [](Ui& area) {
             for (int i = 0; i < 12; ++i) (void)area.button("Band " + std::to_string(i + 1));
           });
         });
       },
       std::nullopt},
      {"labels and buttons in rows that fit",
       [](Ui& ui) {
         in_panel(ui, [](Ui& panel) {
           panel.label("Threshold");
           panel.horizontal([](Ui& row) {
             row.label("-18.0 dB");
             (void)row.button("Reset");
           });
         });
       },
       std::nullopt},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    for (const auto& r : testing::check_frame_layout(f.frame, kSizes)) {
      if (f.expected) {
        EXPECT_TRUE(r.report.has(*f.expected)) << r.report.describe();
      } else {
        EXPECT_TRUE(r.report.ok()) << r.report.describe();
      }
    }
  }
}

// What the checks read, case by case: overlaps within one layer only, the same text painted
// twice in one place (a glow) is one text, and the tolerance absorbs sub-point touches.
TEST(LayoutCheck, OverlapRulesOnRecords) {
  const auto text = [](std::string s, Rect r, std::uint32_t layer) {
    PaintRecord p;
    p.kind = PaintRecord::Kind::Text;
    p.text = std::move(s);
    p.rect = r;
    p.clip = Rect::everything();
    p.reach = Rect::everything();
    p.layer = layer;
    p.text_color = Color32::WHITE;
    return p;
  };
  struct Case {
    const char* name;
    PaintRecord a;
    PaintRecord b;
    bool overlap;
  };
  const Rect r = Rect::from_min_size({10, 10}, {60, 12});
  const Case cases[] = {
      {"same layer, crossing", text("M", r, 1), text("-23.4", r.translate({30, 2}), 1), true},
      {"other layer (a window over the panel)", text("M", r, 1), text("-23.4", r.translate({30, 2}), 2), false},
      {"a glow under its face", text("BRIMHOLT", r, 1), text("BRIMHOLT", r, 1), false},
      {"touching by half a point", text("M", r, 1), text("S", r.translate({59.5f, 0}), 1), false},
      {"a blank text", text("M", r, 1), text("   ", r, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = testing::check_layout({c.a, c.b}, {});
    EXPECT_EQ(report.has(LayoutFinding::Kind::TextOverlap), c.overlap) << report.describe();
  }
}

}  // namespace
}  // namespace brimholt::gui
