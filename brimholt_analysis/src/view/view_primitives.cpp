/*
 * Paints the shared pieces of a measurement display in immediate mode, keeping no state between
 * calls. A display first takes its plot area, whose inner rectangle then bounds the traces, axis
 * labels and waveform lanes drawn over the grid. Waveforms are reduced to minimum and maximum
 * points and handed to the same clipped polyline routine as other traces.
 */
#include "brimholt_analysis/src/view/view_primitives.h"

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "framework/gui/fonts.h"
#include "framework/gui/layout.h"
#include "framework/gui/painter.h"
#include "framework/gui/text.h"

namespace brimholt::analysis {

gui::FontId plot_font() { return gui::FontId::monospace(11.0f); }

PlotArea measurement_plot(gui::Ui& ui, float height) {
  const auto [rect, response] = ui.allocate_exact_size({ui.available_width(), height}, gui::Sense::click_and_drag());
  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const gui::Rect inner =
      gui::Rect::from_ltrb(rect.left() + 48.0f, rect.top() + 16.0f, rect.right() - 20.0f, rect.bottom() - 28.0f);
  const gui::Stroke grid(0.5f, palette::kGrid);
  // Both ends are included, so nine lines bound eight columns; the rows below likewise take five
  // lines for four.
  for (int k = 0; k <= 8; ++k) {
    const float x = inner.left() + inner.width() * static_cast<float>(k) / 8.0f;
    painter.line_segment({x, inner.top()}, {x, inner.bottom()}, grid);
  }
  for (int k = 0; k <= 4; ++k) {
    const float y = inner.top() + inner.height() * static_cast<float>(k) / 4.0f;
    painter.line_segment({inner.left(), y}, {inner.right(), y}, grid);
  }
  return {inner, response};
}

void draw_trace(gui::Ui& ui, gui::Rect rect, std::span<const gui::Vec2> points, gui::Color32 colour, float width) {
  if (points.size() < 2) return;
  gui::Painter painter = ui.painter();
  // Intersecting keeps the clip already in force, so a plot scrolled partly out of view does not
  // paint outside its parent.
  painter.set_clip_rect(painter.clip_rect().intersect(rect));
  painter.line(points, gui::Stroke(width, colour));
}

void level_axis_labels(gui::Ui& ui, gui::Rect rect, float bottom_value, float top_value) {
  gui::Painter painter = ui.painter();
  // A range of -1..1 steps by 0.5 and needs the decimals; -60..0 steps by 15 and prints whole
  // numbers.
  const int decimals = bottom_value >= -1.0f && top_value <= 1.0f ? 2 : 0;
  for (int j = 0; j <= 4; ++j) {
    const float f = static_cast<float>(j) / 4.0f;
    const float value = (bottom_value - top_value) * f + top_value;
    painter.text({rect.left() - 45.0f, rect.top() + f * (rect.bottom() - rect.top()) - 5.0f}, gui::Align2::left_top(),
                 fixed(value, decimals), plot_font(), palette::kCaption);
  }
}

namespace {

float column_value(const WindowFrame& f, std::size_t column) {
  switch (column) {
    case 0: return f.left;
    case 1: return f.right;
    case 2: return f.aux_left;
    case 3: return f.aux_right;
    case 4: return f.extra_a;
    default: return f.extra_b;
  }
}

}  // namespace

void waveform_lane(gui::Ui& ui, gui::Rect rect, std::span<const WindowFrame> frames, std::size_t column, float centre_y,
                   float scale, gui::Color32 colour, std::vector<gui::Vec2>& points) {
  if (frames.empty()) return;
  // At least one pixel, so a collapsed rectangle cannot cause a division by zero below.
  const auto w = static_cast<std::size_t>(std::max(rect.right() - rect.left(), 1.0f));
  const std::size_t count = frames.size();
  // Rounded up, so there are never more chunks than pixels: 1000 frames over 300 px give chunks of
  // 4, hence 250 columns. With fewer frames than pixels the chunk is 1, and the loop still
  // advances.
  const std::size_t chunk = (count + w - 1) / w;
  points.clear();
  for (std::size_t start = 0; start < count; start += chunk) {
    const std::size_t end = std::min(count, start + chunk);
    float lo = column_value(frames[start], column);
    float hi = lo;
    for (std::size_t i = start + 1; i < end; ++i) {
      const float v = column_value(frames[i], column);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const float x = rect.left() + static_cast<float>(static_cast<double>(start) / static_cast<double>(count)) *
                                      (rect.right() - rect.left());
    // Screen y grows downwards, hence the subtraction. Low and high go into one polyline, so
    // neighbouring columns join without gaps.
    points.push_back({x, centre_y - scale * lo});
    points.push_back({x, centre_y - scale * hi});
  }
  draw_trace(ui, rect, points, colour, 1.3f);
}

void readout_strip(gui::Ui& ui, std::span<const ReadoutRow> rows) {
  ui.horizontal_wrapped([&](gui::Ui& row) {
    for (const ReadoutRow& r : rows) {
      row.allocate_ui_with_layout({170.0f, 48.0f}, gui::Layout::top_down(gui::Align::Min), [&](gui::Ui& cell) {
        // The minimum size keeps a short value from shrinking its cell, so the columns stay
        // aligned.
        cell.set_min_width(170.0f);
        cell.set_min_height(48.0f);
        cell.small(r.caption);
        cell.label(gui::RichText(r.value).monospace().size(19.0f));
      });
    }
  });
}

}  // namespace brimholt::analysis
