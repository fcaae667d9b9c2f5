// Plot grid, plot allocation and the history plot: the common scale, point mapping and what
// the plot draws.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "brimholt_core/src/design/history_plot.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/tests/design_test_support.h"

namespace brimholt::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HistoryPlot, ScaleIgnoresNonFiniteSamplesAndIsAtLeastOne) {
  struct Case {
    const char* what;
    std::array<float, 4> frame;  // pushed once into a silent monitor
    float scale;
  };
  const Case cases[] = {
      {"silence", {0, 0, 0, 0}, 1.0f},           {"small", {0.5f, -0.25f, 0.1f, 0.9f}, 1.0f},
      {"+2 in output L", {0, 0, 2.0f, 0}, 2.0f}, {"-3 in dry R", {0, -3.0f, 0, 0}, 3.0f},
      {"NaN", {kNaN, 0, kNaN, 0}, 1.0f},         {"infinities", {kInf, -kInf, 1.5f, 0}, 1.5f},
  };
  for (const Case& c : cases) {
    HistoryMonitor m;
    m.push(c.frame[0], c.frame[1], c.frame[2], c.frame[3]);
    EXPECT_EQ(history_scale(history_snapshot(m)), c.scale) << c.what;
  }
}

TEST(HistoryPlot, SnapshotIsOldestFirst) {
  HistoryMonitor m;
  for (int i = 0; i < 3000; ++i) m.push(static_cast<float>(i), 0, 0, 0);
  const HistorySnapshot s = history_snapshot(m);
  ASSERT_EQ(s.frames.size(), 2048u);
  EXPECT_EQ(s.frames.front()[0], 3000.0f - 2048.0f);
  EXPECT_EQ(s.frames.back()[0], 2999.0f);
}

TEST(HistoryPlot, PointsMapAroundTheLaneCentre) {
  HistoryMonitor m;
  m.push(0.0f, 0.0f, 2.0f, kNaN);  // the newest frame: +2 in output L, NaN in output R
  const HistorySnapshot s = history_snapshot(m);
  const float scale = history_scale(s);
  const gui::Rect lane = gui::Rect::from_ltrb(8, 8, 1008, 74);  // 66 tall, centre 41
  std::vector<gui::Vec2> pts;

  history_points(s, HistoryTrace::Output, 0, lane, scale, pts);
  ASSERT_EQ(pts.size(), 2048u);
  EXPECT_EQ(pts.front().x, 8.0f);
  EXPECT_EQ(pts.back().x, 1008.0f);
  EXPECT_NEAR(41.0f - pts.back().y, 28.38f, 0.01f);  // 0.43 of the lane height above the centre
  EXPECT_EQ(pts.front().y, 41.0f);

  history_points(s, HistoryTrace::Difference, 0, lane, scale, pts);
  EXPECT_NEAR(41.0f - pts.back().y, 28.38f, 0.01f);
  history_points(s, HistoryTrace::Dry, 0, lane, scale, pts);
  EXPECT_EQ(pts.back().y, 41.0f);
  history_points(s, HistoryTrace::Output, 1, lane, scale, pts);
  EXPECT_EQ(pts.back().y, 41.0f);  // NaN on the centre line
  history_points(s, HistoryTrace::Difference, 1, lane, scale, pts);
  EXPECT_EQ(pts.back().y, 41.0f);
}

TEST(HistoryPlot, DrawsSixTracesTwoLanesLegendAndCaption) {
  auto monitor = std::make_shared<HistoryMonitor>();
  gui::Rect top;
  testing::GuiHarness h = test::themed_harness(
      [&](gui::Ui& ui) {
        ui.style_mut().visuals.selection.stroke.color = product_info("pulse").primary;
        top = ui.allocate_space({0, 0});
        history_plot(ui, *monitor);
      },
      "duck", test::harness_size(800, 600));
  h.run_frame();
  const Color accent = product_info("pulse").primary;
  const auto legend = h.text_record("\u25CF Audible output");
  ASSERT_TRUE(legend);
  EXPECT_EQ(legend->text_color, accent);
  EXPECT_EQ(h.text_record("\u25CF Aligned dry")->text_color, Color::from_rgb(144, 163, 184));
  EXPECT_EQ(h.text_record("\u25CF Added / removed (output \u2212 dry)")->text_color, Color::from_rgb(251, 146, 112));
  ASSERT_EQ(h.find_text("Real stereo audio history").size(), 1u);
  EXPECT_EQ(h.find_text("Real stereo audio history")[0].font, gui::FontId::proportional(13.0f));

  // The plot well sits below the legend and spans the width.
  const auto wells = h.find_shapes(gui::PaintRecord::Kind::Rect, Color::from_rgb(12, 14, 17));
  ASSERT_EQ(wells.size(), 1u);
  const gui::Rect plot = wells[0].rect;
  EXPECT_EQ(plot.height(), 160.0f);
  EXPECT_EQ(plot.width(), 800.0f);
  EXPECT_GT(plot.top(), legend->rect.bottom());

  std::vector<gui::PaintRecord> traces;
  for (const auto& r : h.find_shapes(gui::PaintRecord::Kind::Path))
    if (r.points.size() == 2048) traces.push_back(r);
  ASSERT_EQ(traces.size(), 6u);
  const gui::Stroke strokes[3] = {
      {1.0f, Color::from_rgb(144, 163, 184)}, {1.0f, accent}, {1.2f, Color::from_rgb(251, 146, 112)}};
  for (int lane = 0; lane < 2; ++lane) {
    const float centre = plot.top() + 8.0f + 78.0f * static_cast<float>(lane) + 33.0f;
    for (int t = 0; t < 3; ++t) {
      const auto& tr = traces[static_cast<std::size_t>(lane * 3 + t)];
      EXPECT_EQ(tr.stroke, strokes[t]);
      EXPECT_EQ(tr.clip, gui::Rect::from_ltrb(plot.left() + 8, centre - 33, plot.right() - 8, centre + 33));
      for (const gui::Vec2 p : tr.points) ASSERT_EQ(p.y, centre);  // silence: flat on the centre line
    }
  }
  const auto l = h.text_record("L");
  const auto r = h.text_record("R");
  ASSERT_TRUE(l && r);
  EXPECT_EQ(l->font, gui::FontId::monospace(9.0f));
  EXPECT_EQ(l->rect.left_top(), gui::Vec2(plot.left() + 8, plot.top() + 8));
  EXPECT_EQ(r->rect.top(), plot.top() + 86);
}

TEST(PlotGrid, WellOutlineAndGrid) {
  const gui::Rect rect = gui::Rect::from_ltrb(10, 20, 410, 220);
  testing::GuiHarness h([&](gui::Ui& ui) { plot_grid(ui.painter(), rect); });
  h.run_frame();
  const auto rects = h.find_shapes(gui::PaintRecord::Kind::Rect);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].fill, Color::from_rgb(12, 14, 17));
  EXPECT_FALSE(rects[0].stroke.is_visible());
  EXPECT_TRUE(rects[1].fill.is_invisible());
  EXPECT_EQ(rects[1].stroke, gui::Stroke(1.0f, Color::from_rgb(37, 45, 61)));
  EXPECT_EQ(rects[0].rounding, 10.0f);
  const auto lines = h.find_shapes(gui::PaintRecord::Kind::Line);
  ASSERT_EQ(lines.size(), 10u);
  for (const auto& line : lines) EXPECT_EQ(line.stroke, gui::Stroke(0.5f, Color::from_rgb(34, 37, 44)));
  EXPECT_EQ(lines[0].points[0], gui::Vec2(60, 20));
  EXPECT_EQ(lines[6].points[1], gui::Vec2(360, 220));
  EXPECT_EQ(lines[7].points[0], gui::Vec2(10, 70));
  EXPECT_EQ(lines[9].points[1], gui::Vec2(410, 170));
}

TEST(PlotGrid, AllocatePlotRect) {
  struct Case {
    float available;
    float desired;
    float height;
  };
  const Case cases[] = {
      {600, 40, 100},   {50, 40, 100},   {600, 10000, 600}, {50, 10000, 100}, {600, 300, 300},
      {600, kNaN, 600}, {50, kNaN, 100}, {600, -kInf, 100}, {600, kInf, 600},
  };
  const Case* current = &cases[0];
  gui::Rect got;
  testing::GuiHarness h([&](gui::Ui& ui) {
    gui::Ui column =
        ui.child_ui(gui::Rect::from_ltrb(30, 10, 530, 10 + current->available), gui::Layout::top_down(), "col");
    got = allocate_plot_rect(column, current->desired);
  });
  for (const Case& c : cases) {
    current = &c;
    h.run_frame();
    EXPECT_EQ(got.height(), c.height) << c.available << " / " << c.desired;
    EXPECT_EQ(got.width(), 500.0f);
    EXPECT_EQ(got.left_top(), gui::Vec2(30, 10));
  }
}

}  // namespace
}  // namespace brimholt::core
