// The envelope node editor: layout, drawing and drag handling.
#include "brimholt_effects/src/lib/envelope_node_editor.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>

#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_effects/src/lib/decimal_text.h"

namespace brimholt::effects {

namespace {

constexpr gui::Color32 kNodeFill = gui::Color32::from_rgb(0x95, 0x4d, 0xff);
constexpr gui::Color32 kNodeText = gui::Color32::from_rgb(0xee, 0xef, 0xf2);
constexpr float kNodeRadius = 5.0f;
constexpr float kCurveWidth = 2.0f;
constexpr float kNodeTextSize = 10.0f;
constexpr gui::Vec2 kNodeTextOffset{4.0f, 3.0f};

// The level at height fraction h (0 = bottom, 1 = top) of the axis.
float level_at(LevelAxis axis, float h, bool exponential) {
  return exponential ? axis.min * std::pow(axis.max / axis.min, h) : axis.min + (axis.max - axis.min) * h;
}

// One complete gesture that sets `param` to the plain value `plain`.
void send(const plugin::ParamSetter& setter, const plugin::FloatParam& param, float plain) {
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, param.preview_normalized(plain));
  setter.end_set_parameter(param);
}

}  // namespace

std::array<gui::Vec2, kNodeCount> node_points(gui::Rect plot, const NodeValues& levels, const NodeTimes& times,
                                              LevelAxis axis, bool exponential) {
  std::array<gui::Vec2, kNodeCount> points{};
  for (int i = 0; i < kNodeCount; ++i) {
    const float v = levels[i];
    const float n =
        exponential ? std::log(v / axis.min) / std::log(axis.max / axis.min) : (v - axis.min) / (axis.max - axis.min);
    points[i] = {plot.left() + times[i] * plot.width(), plot.bottom() - n * plot.height()};
  }
  return points;
}

int nearest_node(const std::array<gui::Vec2, kNodeCount>& points, gui::Vec2 pointer) {
  int best = 0;
  float best_distance = 0.0f;
  for (int i = 0; i < kNodeCount; ++i) {
    const gui::Vec2 d = points[i] - pointer;
    const float distance = d.x * d.x + d.y * d.y;
    // A strictly smaller distance wins, so a tie keeps the lower index; a NaN distance is
    // greater than every number (and a NaN best is replaced by any number).
    const bool better = i == 0 || (!std::isnan(distance) && (std::isnan(best_distance) || distance < best_distance));
    if (better) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

void envelope_node_editor(gui::Ui& ui, const plugin::ParamSetter& setter, const EnvelopeParams& params,
                          bool exponential, float duration_ms, float height_pt) {
  assert(std::all_of(params.levels.begin(), params.levels.end(), [](const auto* p) { return p != nullptr; }));
  assert(std::all_of(params.times.begin(), params.times.end(), [](const auto* p) { return p != nullptr; }));

  const auto [plot, response] = ui.allocate_exact_size({ui.available_width(), height_pt}, gui::Sense::drag_only());
  const gui::Painter painter = ui.painter_at(plot);
  core::plot_grid(painter, plot);

  const plugin::FloatParam& first = *params.levels[0];
  const LevelAxis axis{first.preview_plain(0.0f), first.preview_plain(1.0f)};
  const NodeTimes times = node_times(params.times[0]->value(), params.times[1]->value(), params.times[2]->value());
  NodeValues levels{};
  for (int i = 0; i < kNodeCount; ++i) levels[i] = params.levels[i]->value();
  const auto points = node_points(plot, levels, times, axis, exponential);

  gui::Painter p = painter;
  p.line(points, gui::Stroke(kCurveWidth, ui.visuals().selection.stroke.color));
  const gui::FontId font = gui::FontId::monospace(kNodeTextSize);
  for (int i = 0; i < kNodeCount; ++i) {
    p.circle_filled(points[i], kNodeRadius, kNodeFill);
    // Below right of the node, or mirrored to its left / above it where the text would
    // reach past the plot's right or bottom edge (a node on the edge keeps its label inside).
    const std::string text = one_decimal(levels[i]);
    const gui::Vec2 size = ui.ctx().fonts().text_size(text, font);
    const bool left = points[i].x + kNodeTextOffset.x + size.x > plot.right();
    const bool above = points[i].y + kNodeTextOffset.y + size.y > plot.bottom();
    const gui::Vec2 at{left ? points[i].x - kNodeTextOffset.x : points[i].x + kNodeTextOffset.x,
                       above ? points[i].y - kNodeTextOffset.y : points[i].y + kNodeTextOffset.y};
    const gui::Align2 align{left ? gui::Align::Max : gui::Align::Min, above ? gui::Align::Max : gui::Align::Min};
    p.text(at, align, text, font, kNodeText);
  }

  const gui::Id node_id = response.id.with("node");
  const auto pointer = response.interact_pointer_pos();
  if (response.drag_started() && pointer) ui.memory().insert<int>(node_id, nearest_node(points, *pointer));
  if (response.dragged() && pointer) {
    const int idx = ui.memory().get_or<int>(node_id, 0);
    const float h = std::clamp((plot.bottom() - pointer->y) / plot.height(), 0.0f, 1.0f);
    send(setter, *params.levels[idx], level_at(axis, h, exponential));
    if (idx >= 1 && idx <= 3) {
      const float t = (pointer->x - plot.left()) / plot.width();
      // Between the neighbours' times of this frame; a NaN t takes the lower bound.
      const float bounded = std::fmin(std::fmax(t, times[idx - 1] + kNodeGap), times[idx + 1] - kNodeGap);
      send(setter, *params.times[idx - 1], bounded);
    }
  }

  ui.label("0 \u2014 " + one_decimal(duration_ms) +
           " ms \u00b7 drag interior nodes horizontally / vertically; endpoints vertically");
}

}  // namespace brimholt::effects
