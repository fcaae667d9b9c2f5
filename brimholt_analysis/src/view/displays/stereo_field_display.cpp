/*
 * Plots each chosen frame of the window as a point about the plot's centre, then shows correlation
 * and balance below it. `field_points` fills the view's shared point buffer, which is drawn at
 * once. The figures at the bottom come from a level summary read once at the start, not from the
 * points, so they don't depend on zoom or mode.
 */
#include "brimholt_analysis/src/view/displays/stereo_field_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

// One over the square root of 2, used both to rotate the field by 45 degrees and to end the
// diagonals on the circle.
constexpr float kHalfRoot2 = 0.70710677f;

}  // namespace

void field_points(std::span<const WindowFrame> frames, float zoom, std::uint32_t mode, gui::Vec2 c, float radius,
                  std::vector<gui::Vec2>& points) {
  points.clear();
  // Thins long windows: 12000 frames give a step of 2 and 6000 points. Integer division keeps the
  // step at 1 up to 9999 frames, so that is the largest point count.
  const std::size_t step = std::max<std::size_t>(1, frames.size() / 5000);
  const float s = zoom * radius;
  for (std::size_t i = 0; i < frames.size(); i += step) {
    const float l = frames[i].left;
    const float r = frames[i].right;
    if (mode == 1) {
      points.push_back({c.x + s * l, c.y - s * r});
    } else {
      // Screen y grows downwards, hence the minus. With zoom 1 and radius 100, L = R = 0.5 lands
      // 70.7 above the centre, and L = 0.5, R = -0.5 lands 70.7 to its left.
      points.push_back({c.x + s * (r - l) * kHalfRoot2, c.y - s * (l + r) * kHalfRoot2});
    }
  }
}

void stereo_field_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared,
                          const AnalysisSettings& settings, float sr) {
  const LevelSummary summary = shared.level_summary();
  const PlotArea plot = measurement_plot(ui, display_height(2, ui.available_height()));
  const gui::Rect r = plot.inner;
  const gui::Vec2 c = r.center();
  // Taken from the shorter side so the circle fits and both axes share one scale.
  const float radius = 0.46f * std::min(r.width(), r.height());
  gui::Painter painter = ui.painter();
  const gui::Stroke axis(0.5f, palette::kAxis);
  const float d = kHalfRoot2 * radius;
  painter.circle_stroke(c, radius, gui::Stroke(1.0f, palette::kAxis));
  painter.line_segment({c.x - radius, c.y}, {c.x + radius, c.y}, axis);
  painter.line_segment({c.x - d, c.y - d}, {c.x + d, c.y + d}, axis);
  painter.line_segment({c.x, c.y - radius}, {c.x, c.y + radius}, axis);
  painter.line_segment({c.x - d, c.y + d}, {c.x + d, c.y - d}, axis);
  // The circle is no limit: at zoom 1 full-scale mono reaches 1.41 radii in the rotated field.
  field_points(view.window, settings.zoom, settings.mode, c, radius, view.buffers.points);
  draw_trace(ui, r, view.buffers.points, palette::kFieldTrace, 0.8f);
  if (settings.mode == 1) {
    ui.label(gui::RichText(
        "L/R Lissajous \xC2\xB7 x = Left, y = \xE2\x88\x92Right \xC2\xB7 mono is diagonal \xC2\xB7 equal scale on both "
        "axes"));
  } else {
    painter.text({c.x + 4.0f, r.top()}, gui::Align2::left_top(), "MONO +1", plot_font(), palette::kGreen);
    // The literal is split because a hex escape would take the following digit 1 as part of
    // itself.
    painter.text({r.left() + 4.0f, c.y}, gui::Align2::left_top(),
                 "ANTI \xE2\x88\x92"
                 "1",
                 plot_font(), palette::kReference);
    ui.label(
        gui::RichText("Signed orthonormal field: x=(R\xE2\x88\x92L)/\xE2\x88\x9A"
                      "2, y=\xE2\x88\x92(L+R)/\xE2\x88\x9A"
                      "2. Mono vertical; anti-phase horizontal. Correlation undefined when either channel is silent."));
    // Left-only signal with positive samples goes to the upper left and right-only to the upper
    // right, which is where these labels stand.
    painter.text({c.x - 0.75f * radius, c.y - 0.75f * radius}, gui::Align2::left_top(), "L", plot_font(),
                 palette::kMain);
    painter.text({c.x + 0.75f * radius, c.y - 0.75f * radius}, gui::Align2::left_top(), "R", plot_font(),
                 palette::kReference);
  }
  const HistorySeries series[] = {{4, palette::kMain}, {5, palette::kReference}};
  statistics_history_plot(ui, shared, sr, series, -1.0f, 1.0f, std::nullopt, 100.0f);
  ui.horizontal([&](gui::Ui& row) {
    // Values that are not finite show the placeholder; a balance of 0.25 reads +25.0%.
    row.heading(fmt::format("Correlation {}", std::isfinite(summary.correlation)
                                                  ? fmt::format("{:+.3f}", summary.correlation)
                                                  : std::string(kNoValue)));
    row.label(gui::RichText(fmt::format(
        "Energy balance {}  (R\xE2\x88\x92L)/(R+L)",
        std::isfinite(summary.balance) ? fmt::format("{:+.1f}%", summary.balance * 100.0f) : std::string(kNoValue))));
  });
}

}  // namespace brimholt::analysis
