// The plot well and plot allocation.
#include "brimholt_core/src/design/plot_grid.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/design/palette.h"

namespace brimholt::core {

namespace {

constexpr Color kWellFill = palette::kWellFill;
constexpr Color kWellOutline = palette::kOutline;
constexpr Color kGridLine = palette::kGridLine;
constexpr float kWellRounding = 10.0f;

}  // namespace

void plot_grid(const gui::Painter& painter, gui::Rect rect) {
  gui::Painter p = painter;
  p.rect_filled(rect, kWellRounding, kWellFill);
  p.rect_stroke(rect, kWellRounding, gui::Stroke(1.0f, kWellOutline));
  const gui::Stroke line(0.5f, kGridLine);
  for (int k = 1; k <= 7; ++k) {
    const float x = rect.left() + static_cast<float>(k) * rect.width() / 8.0f;
    p.line_segment({x, rect.top()}, {x, rect.bottom()}, line);
  }
  for (const float f : {0.25f, 0.5f, 0.75f}) {
    const float y = rect.top() + f * rect.height();
    p.line_segment({rect.left(), y}, {rect.right(), y}, line);
  }
}

gui::Rect allocate_plot_rect(gui::Ui& ui, float desired_height) {
  const gui::Vec2 available = ui.available_size();
  const float wanted = std::isnan(desired_height) ? available.y : desired_height;
  const float height = std::fmax(std::fmin(wanted, available.y), kMinPlotHeight);
  return ui.allocate_exact_size({available.x, height}, gui::Sense::hover()).first;
}

}  // namespace brimholt::core
