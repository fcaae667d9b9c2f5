// The level-line drag.
#include "brimholt_core/src/extras/line_drag.h"

#include <cmath>
#include <string>

#include "framework/gui/context.h"
#include "framework/gui/response.h"
#include "framework/plugin/log.h"

namespace brimholt::core {

namespace {

// A band bound, or the rect's own bound when the band's is NaN.
float bound_or(float band, float rect) { return std::isnan(band) ? rect : band; }

// Stores the drag's state when the press landed within the grab distance of the line and no
// drag of this id is in progress.
void begin_line_drag(gui::GuiMemory& memory, gui::Id drag_id, float press_y, float line_y, LineMapping mapping) {
  if (!(std::fabs(press_y - line_y) <= kLineGrabDistance)) return;
  if (memory.contains<LineDragState>(drag_id)) return;
  memory.insert<LineDragState>(drag_id, {mapping, press_y - line_y});
}

float value_at(const LineDragState& state, float pointer_y, float range_min, float range_max) {
  if (!(range_min <= range_max)) {
    plugin::fatal("line drag: range [" + std::to_string(range_min) + ", " + std::to_string(range_max) +
                  "] is empty or has a NaN bound");
  }
  const LineMapping& m = state.mapping;
  const float y = pointer_y - state.grab;
  float value = 0.0f;
  if (m.kind == LineMapping::MirroredDecibel) {
    const float q = (m.a - y) * m.c / m.b;
    const float floor = std::pow(10.0f, range_min / 20.0f);
    value = 20.0f * std::log10(std::fmax(q, floor));  // fmax: a NaN q takes the floor
  } else {
    value = m.c + (m.d - m.c) * (m.a - y) / m.b;
  }
  return std::fmin(std::fmax(value, range_min), range_max);
}

}  // namespace

LineEdit to_line_edit(const std::optional<LineDragResult>& result) {
  if (!result) return {};
  return {result->has_value ? LineEdit::kHasValue : 0u, result->value, result->started, result->finished};
}

gui::Id line_drag_state_id(gui::Id id) { return id.with("mapping"); }

std::optional<LineDragState> read_line_drag_state(const gui::GuiMemory& memory, gui::Id id) {
  return memory.get<LineDragState>(line_drag_state_id(id));
}

bool line_drag_active(const gui::GuiMemory& memory, gui::Id id) {
  return memory.contains<LineDragState>(line_drag_state_id(id));
}

std::optional<LineDragResult> line_drag(gui::Ui& ui, gui::Id id, gui::Rect rect, float line_y, LineMapping mapping,
                                        float range_min, float range_max) {
  gui::Context& ctx = ui.ctx();
  gui::GuiMemory& memory = ctx.memory();
  const gui::Input& input = ctx.input();
  const gui::Id drag_id = line_drag_state_id(id);

  // Sense band: one line, or both mirrored lines, widened by the grab distance.
  float band_top = line_y;
  float band_bottom = line_y;
  if (mapping.kind == LineMapping::MirroredDecibel) {
    const float half = std::fabs(mapping.a - line_y);
    band_top = mapping.a - half;
    band_bottom = mapping.a + half;
  }
  const gui::Rect sense = gui::Rect::from_ltrb(
      rect.left(), std::fmax(rect.top(), bound_or(band_top - kLineGrabDistance, rect.top())), rect.right(),
      std::fmin(rect.bottom(), bound_or(band_bottom + kLineGrabDistance, rect.bottom())));
  const gui::Response r = ui.interact(sense, drag_id, gui::Sense::drag_only());

  if (r.hovered())
    if (const auto p = r.hover_pos(); p && std::fabs(p->y - line_y) <= kLineGrabDistance)
      ctx.set_cursor_icon(gui::CursorShape::ResizeVertical);

  const bool held = input.button_down(gui::PointerButton::Primary);
  if (r.drag_started() && held)
    if (const auto origin = r.press_origin()) begin_line_drag(memory, drag_id, origin->y, line_y, mapping);

  const auto state = memory.get<LineDragState>(drag_id);
  const bool active = state.has_value();
  LineDragResult out;
  out.started = active && r.drag_started() && held;
  out.finished = active && ((r.drag_stopped() && !held) || !held);
  if (active && (out.finished || (r.dragged() && held))) {
    const auto pos = r.interact_pointer_pos() ? r.interact_pointer_pos() : input.interact_pos();
    if (pos) {
      out.value = value_at(*state, pos->y, range_min, range_max);
      out.has_value = true;
    }
  }
  if (out.finished || !held) memory.remove(drag_id);

  if (held) {
    if (!out.has_value && !out.started) return std::nullopt;
    out.finished = false;
    return out;
  }
  if (!out.has_value && !out.started && !out.finished) return std::nullopt;
  return out;
}

std::optional<LineDragResult> threshold_line_drag(gui::Ui& ui, gui::Id id, gui::Rect lane, float level_db, float scale,
                                                  float range_min_db, float range_max_db) {
  const gui::Input& input = ui.input();
  const float centre = (lane.top() + lane.bottom()) / 2.0f;
  float reference_y = centre - 1.0f;
  if (input.button_down(gui::PointerButton::Primary) && input.press_origin()) {
    reference_y = input.press_origin()->y;
  } else if (const auto p = input.pointer_pos()) {
    reference_y = p->y;
  }
  const float sign = reference_y <= centre ? 1.0f : -1.0f;
  const float line_y = centre - sign * scale * std::pow(10.0f, level_db / 20.0f);
  return line_drag(ui, id, lane, line_y, LineMapping::mirrored(centre, scale, sign), range_min_db, range_max_db);
}

LineEdit mapping_drag(gui::Ui& ui, gui::Id id, gui::Rect rect, float line_y, float scale_bottom, float scale_top,
                      float range_min, float range_max) {
  const LineMapping mapping = LineMapping::linear(rect.bottom(), rect.height(), scale_bottom, scale_top);
  return to_line_edit(line_drag(ui, id, rect, line_y, mapping, range_min, range_max));
}

}  // namespace brimholt::core
