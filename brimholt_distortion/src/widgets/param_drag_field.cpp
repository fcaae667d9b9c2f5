// The parameter drag field.
#include "brimholt_distortion/src/widgets/param_drag_field.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"
#include "framework/gui/widgets.h"
#include "framework/plugin/value_text.h"

namespace brimholt::distortion {

namespace {

// Shows one float parameter as a field with two modes, chosen on each call by whether an entry
// text is stored in the GUI memory. A click stores that text, and from the next call a text editor
// runs until Enter, Escape or loss of focus removes it. Without it the field handles dragging,
// keeping a running value from start to stop. Both modes clamp to the caller's limits before they
// set the parameter.
constexpr float kFieldRounding = 4.0f;

int decimals_for(float speed) {
  // A speed that is zero, negative or not finite has no usable logarithm and counts as 1, which
  // gives no decimals.
  const float s = speed > 0.0f && std::isfinite(speed) ? speed : 1.0f;
  // A speed of 0.05 gives ceil(1.301) = 2 decimals, and 2 gives ceil(-0.301), which is 0. The 1e-4
  // absorbs rounding in log10 that could otherwise push 0.1 up to two decimals.
  return std::clamp(static_cast<int>(std::ceil(-std::log10(s) - 1.0e-4f)), 0, 6);
}

// The value of a drag in progress: the unrounded plain value the pointer has reached.
struct DragFieldValue {
  float plain = 0.0f;
};

}  // namespace

gui::Id param_drag_field_id(const gui::Ui& ui, const plugin::Param& param) {
  // The parameter's address tells the fields of one UI apart, so it must not change while a drag
  // or an entry is stored.
  return ui.id().with("param-drag-field").with(static_cast<const void*>(&param));
}

std::string drag_field_text(float value, float speed, std::string_view suffix) {
  return fmt::format("{:.{}f}{}", value, decimals_for(speed), suffix);
}

std::optional<float> parse_drag_field_text(std::string_view text, std::string_view suffix) {
  std::string_view t = plugin::trim(text);
  const std::string_view unit = plugin::trim(suffix);
  // With the suffix " Hz", both "250 Hz" and "250Hz" leave "250". The match is case-sensitive.
  if (!unit.empty() && t.ends_with(unit)) t = plugin::trim(t.substr(0, t.size() - unit.size()));
  const std::optional<float> v = plugin::parse_float(t);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

gui::Response param_drag_field(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::FloatParam& param,
                               float minimum, float maximum, float speed, std::string_view suffix) {
  gui::Context& ctx = ui.ctx();
  gui::GuiMemory& memory = ctx.memory();
  const gui::Id id = param_drag_field_id(ui, param);
  const gui::Id drag_id = id.with("drag");
  const gui::Id entry_id = id.with("entry");
  auto [rect, response] = ui.allocate_exact_size({kDragFieldWidth, kDragFieldHeight}, gui::Sense::click_and_drag());
  const float shown = clamp_loose(param.value(), minimum, maximum);

  // Typed entry.
  if (std::optional<std::string> entry = memory.get<std::string>(entry_id)) {
    const bool escape = ctx.input().key_pressed("Escape");
    const bool enter = ctx.input().key_pressed("Enter");
    gui::Ui field_ui = ui.child_ui(rect, gui::Layout::top_down(gui::Align::Center), "entry");
    const gui::Response field = gui::TextEdit::singleline(&*entry)
                                    .id(entry_id)
                                    .desired_width(rect.width())
                                    .font(gui::FontId::monospace(12.0f))
                                    .text_color(core::palette::kText)
                                    .show(field_ui);
    // Escape is tested first, so a field that also loses focus in this frame is cancelled and not
    // committed.
    if (escape) {
      memory.remove(entry_id);
      ctx.surrender_focus(entry_id);
    } else if (enter || field.lost_focus()) {
      // Text that does not parse leaves the parameter alone, and the entry closes all the same.
      if (const std::optional<float> typed = parse_drag_field_text(*entry, suffix)) {
        set_in_gesture(setter, param, clamp_loose(*typed, minimum, maximum));
        response.mark_changed();
      }
      memory.remove(entry_id);
      ctx.surrender_focus(entry_id);
    } else {
      // The text was edited in a local copy, so it is stored back or this frame's typing would be
      // lost.
      memory.insert<std::string>(entry_id, std::move(*entry));
    }
    return response;
  }

  // Dragging: one gesture from start to stop.
  if (response.drag_started()) {
    setter.begin_set_parameter(param);
    memory.insert<DragFieldValue>(drag_id, {shown});
  }
  if (response.dragged()) {
    if (std::optional<DragFieldValue> drag = memory.get<DragFieldValue>(drag_id)) {
      // Movement adds to the stored value and not to param.value(), so small steps build up
      // however the parameter holds them. At speed 2, 5 points to the right take 200 to 210.
      const float next = clamp_loose(drag->plain + response.drag_delta().x * speed, minimum, maximum);
      if (next != drag->plain) {
        setter.set_parameter(param, next);
        memory.insert<DragFieldValue>(drag_id, {next});
        response.mark_changed();
      }
    }
  }
  // The stored value marks an open gesture, so testing for it keeps each end paired with a begin.
  if (response.drag_stopped() && memory.contains<DragFieldValue>(drag_id)) {
    setter.end_set_parameter(param);
    memory.remove(drag_id);
  }
  if (response.clicked()) {
    memory.insert<std::string>(entry_id, drag_field_text(shown, speed, ""));
    ctx.request_focus(entry_id);
  }

  if (ui.is_rect_visible(rect)) {
    gui::Painter painter = ui.painter_at(rect);
    const bool active = response.hovered() || response.dragged();
    painter.rect(rect, kFieldRounding, core::palette::kWindowFill,
                 {1.0f, active ? ui.visuals().selection.stroke.color : core::palette::kOutline});
    // shown was read before this call's set, so a stored drag value takes its place.
    const std::optional<DragFieldValue> drag = memory.get<DragFieldValue>(drag_id);
    painter.text(rect.center(), gui::Align2::center_center(),
                 drag_field_text(drag ? drag->plain : shown, speed, suffix), gui::FontId::monospace(12.0f),
                 core::palette::kText);
  }
  return response;
}

}  // namespace brimholt::distortion
