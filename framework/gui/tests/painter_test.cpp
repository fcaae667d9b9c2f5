#include "framework/gui/painter.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <cmath>

#include "framework/gui/ui.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

// A grid of quads: (n + 1)^2 vertices, 2 n^2 triangles.
Mesh grid(int n, Rect r, Color32 c) {
  Mesh m;
  m.reserve(static_cast<std::size_t>((n + 1) * (n + 1)), static_cast<std::size_t>(6 * n * n));
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      m.add_vertex({r.left() + r.width() * static_cast<float>(x) / static_cast<float>(n),
                    r.top() + r.height() * static_cast<float>(y) / static_cast<float>(n)},
                   c);
  const auto at = [n](int x, int y) { return static_cast<std::uint32_t>(y * (n + 1) + x); };
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      m.add_triangle(at(x, y), at(x + 1, y), at(x + 1, y + 1));
      m.add_triangle(at(x, y), at(x + 1, y + 1), at(x, y + 1));
    }
  }
  return m;
}

TEST(Painter, MeshLargerThanSixteenBitIndicesIsDrawnWhole) {
  const Color32 c = Color32::from_rgb(12, 14, 17);
  const Mesh big = grid(300, Rect::from_ltrb(0, 0, 600, 600), c);  // 90601 vertices
  ASSERT_GT(big.vertices.size(), 65536u);
  testing::GuiHarness h([&](Ui& ui) { ui.painter().mesh(big); });
  h.run_frame();
  // Vertices shared by two chunks are sent twice; nothing is lost.
  EXPECT_GE(h.count_vertices_with_color(c), big.vertices.size());
  EXPECT_LT(h.count_vertices_with_color(c), big.vertices.size() + 1000);

  // Every index stays inside its command's vertex window, and all triangles arrive.
  const ImDrawData* dd = h.last_output().draw_data;
  ASSERT_NE(dd, nullptr);
  std::size_t indices = 0;
  bool used_offset = false;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList* list = dd->CmdLists[l];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      if (cmd.VtxOffset > 0) used_offset = true;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const unsigned v = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        ASSERT_LT(v, static_cast<unsigned>(list->VtxBuffer.Size));
      }
      indices += cmd.ElemCount;
    }
  }
  EXPECT_TRUE(used_offset);
  EXPECT_GE(indices, big.indices.size());
}

TEST(Painter, TransparentMeshVerticesFadeInTheNeighboursColour) {
  Mesh glow;
  const std::uint32_t centre = glow.add_vertex({50, 50}, Color32::from_rgb(200, 100, 50));
  std::uint32_t prev = glow.add_vertex({90, 50}, Color32::TRANSPARENT);
  for (int i = 1; i <= 8; ++i) {
    const float a = static_cast<float>(i) * 0.785398f;
    const std::uint32_t v = glow.add_vertex({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)}, Color32::TRANSPARENT);
    glow.add_triangle(centre, prev, v);
    prev = v;
  }
  testing::GuiHarness h([&](Ui& ui) { ui.painter().mesh(glow); });
  h.run_frame();
  // Rim vertices carry the centre's colour at alpha 0 rather than transparent black.
  const ImDrawData* dd = h.last_output().draw_data;
  std::size_t rim = 0;
  for (int l = 0; l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == 0x003264C8u) ++rim;
  EXPECT_EQ(rim, 9u);
}

TEST(Painter, ClipRectReachesTheDrawCommands) {
  testing::GuiHarness h([&](Ui& ui) {
    ui.painter_at(Rect::from_ltrb(20, 30, 60, 70))
        .rect_filled(Rect::from_ltrb(0, 0, 100, 100), 0.0f, Color32::from_rgb(1, 2, 3));
  });
  h.run_frame();
  const ImDrawData* dd = h.last_output().draw_data;
  bool found = false;
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    for (const ImDrawCmd& cmd : dd->CmdLists[l]->CmdBuffer) {
      if (cmd.ClipRect.x == 20 && cmd.ClipRect.y == 30 && cmd.ClipRect.z == 60 && cmd.ClipRect.w == 70 &&
          cmd.ElemCount > 0)
        found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(Painter, DrawDataIsInPhysicalPixels) {
  const Color32 c = Color32::from_rgb(7, 8, 9);
  testing::GuiHarness h([&](Ui& ui) { ui.painter().rect_filled(Rect::from_ltrb(10, 10, 20, 20), 0.0f, c); }, {},
                        {.width = 200, .height = 100, .pixels_per_point = 2.0f});
  h.run_frame();
  const ImDrawData* dd = h.last_output().draw_data;
  EXPECT_FLOAT_EQ(dd->DisplaySize.x, 400.0f);
  float max_x = 0;
  for (int l = 0; l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == to_straight_packed(c)) max_x = std::max(max_x, v.pos.x);
  EXPECT_NEAR(max_x, 40.0f, 1.0f);
}

TEST(Painter, TextAnchorsAndTheLogRecordsWhatWasAsked) {
  Rect anchored;
  testing::GuiHarness h([&](Ui& ui) {
    anchored = ui.painter().text({300, 200}, Align2::right_bottom(), "−∞ dBTP", FontId::monospace(11), Color32::WHITE);
  });
  h.run_frame();
  EXPECT_EQ(anchored.max, (Vec2{300, 200}));
  EXPECT_FLOAT_EQ(anchored.height(), 11.0f);
  const auto rec = h.text_record("−∞ dBTP");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->font, FontId::monospace(11));
  EXPECT_EQ(rec->text_color, Color32::WHITE);
}

TEST(Painter, DisabledUiPaintsFaded) {
  const Color32 c = Color32::from_rgb(200, 100, 50);
  testing::GuiHarness h([&](Ui& ui) {
    ui.add_enabled_ui(false, [&](Ui& off) { off.painter().rect_filled(Rect::from_ltrb(0, 0, 10, 10), 0.0f, c); });
  });
  h.run_frame();
  EXPECT_EQ(h.count_vertices_with_color(c), 0u);
  EXPECT_GT(h.count_vertices_with_color(c.scaled(0.5f)), 0u);
}

TEST(Painter, ZeroWidthOrInvisibleStrokesDrawNothing) {
  testing::GuiHarness h([&](Ui& ui) {
    const Vec2 pts[3] = {{0, 0}, {50, 50}, {100, 0}};
    Painter p = ui.painter();
    p.line(pts, Stroke(0.0f, Color32::WHITE));
    p.line(pts, Stroke(2.0f, Color32::TRANSPARENT));
    p.cubic_bezier({0, 0}, {10, 40}, {40, 10}, {50, 50}, Stroke(0.0f, Color32::WHITE));
    p.circle_stroke({30, 30}, 10, Stroke(1.0f, Color32::from_rgba_premultiplied(5, 5, 5, 0)));
  });
  h.run_frame();
  EXPECT_EQ(h.vertex_count(), 0u);
  EXPECT_EQ(h.paint_log().size(), 4u) << "still logged, as asked";
}

}  // namespace
}  // namespace brimholt::gui
