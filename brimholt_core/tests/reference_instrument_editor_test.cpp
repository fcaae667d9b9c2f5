// Reference instrument editor: the accent every nested widget sees and the vertical-only
// scroll area.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/reference_instrument_editor.h"
#include "brimholt_core/tests/design_test_support.h"

namespace brimholt::core {
namespace {

struct ScrollBars {
  bool vertical = false;
  bool horizontal = false;
  int areas = 0;
};

// The scroll bars of the child windows (scroll areas) of the last frame.
ScrollBars scroll_bars(gui::Context& ctx) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx.imgui_context());
  ScrollBars s;
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!(w->Flags & ImGuiWindowFlags_ChildWindow) || !w->WasActive) continue;
    ++s.areas;
    s.vertical = s.vertical || w->ScrollbarY;
    s.horizontal = s.horizontal || w->ScrollbarX;
  }
  ImGui::SetCurrentContext(previous);
  return s;
}

struct EditorFixture {
  plugin::BoolParam bypass{"Bypass", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  gui::Vec2 content_size{400, 300};
  gui::Rect first_widget;
  gui::Rect area;
  Color content_accent;
  Color nested_accent;
  testing::GuiHarness h;

  explicit EditorFixture(const char* product = "eq", const char* theme = "duck")
      : h(test::themed_harness(
            [this, product](gui::Ui& root) {
              product_frame(
                  root, product, setter, bypass,
                  [this](gui::Ui& ui, const ProductInfo&, std::string_view, const plugin::ParamSetter&,
                         const plugin::BoolParam&) {
                    area = ui.max_rect();
                    content_accent = ui.visuals().selection.stroke.color;
                    first_widget = ui.allocate_space(content_size);
                    ui.horizontal([&](gui::Ui& row) {
                      row.vertical([&](gui::Ui& col) { nested_accent = col.visuals().selection.stroke.color; });
                    });
                  });
            },
            theme, test::harness_size(1000, 700))) {}
};

TEST(ReferenceInstrumentEditor, NestedWidgetsSeeTheProductsPrimary) {
  EditorFixture f("eq", "duck");  // theme accent amber, editor blue
  f.h.run_frames(2);
  EXPECT_EQ(f.content_accent, product_info("eq").primary);
  EXPECT_EQ(f.nested_accent, product_info("eq").primary);
  // The change stays inside the editor's UI: the context's style keeps the theme's accent.
  EXPECT_EQ(f.h.context().style().visuals.selection.stroke.color, product_info("duck").primary);
}

TEST(ReferenceInstrumentEditor, ScrollBarOnlyWhenContentIsTallerAndNeverHorizontal) {
  EditorFixture f;
  f.content_size = {400, 300};
  f.h.run_frames(3);
  ScrollBars s = scroll_bars(f.h.context());
  EXPECT_EQ(s.areas, 1);
  EXPECT_FALSE(s.vertical);
  EXPECT_FALSE(s.horizontal);
  // The content starts at the top of the panel, and the area fills the panel (no auto-shrink).
  EXPECT_EQ(f.first_widget.top(), 20.0f);
  EXPECT_EQ(f.area.left(), 40.0f);

  f.content_size = {3000, 2000};  // taller and wider than the window
  f.h.run_frames(3);
  s = scroll_bars(f.h.context());
  EXPECT_TRUE(s.vertical);
  EXPECT_FALSE(s.horizontal);

  f.content_size = {400, 300};
  f.h.run_frames(3);
  EXPECT_FALSE(scroll_bars(f.h.context()).vertical);
}

TEST(ReferenceInstrumentEditor, WheelScrollsTheColumn) {
  EditorFixture f;
  f.content_size = {400, 2000};
  f.h.run_frames(3);
  const float top = f.first_widget.top();
  f.h.wheel({500, 400}, -120.0f);
  f.h.run_frames(2);
  EXPECT_LT(f.first_widget.top(), top);
}

}  // namespace
}  // namespace brimholt::core
