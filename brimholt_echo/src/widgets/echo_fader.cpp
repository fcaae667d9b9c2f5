/*
 * Turns pointer and arrow-key input on a track into parameter gestures, then paints the track at
 * the resulting value. The drag comes first, and its open state is kept in the GUI memory because
 * begin and end can fall in different frames. Clicks and keys follow and send begin, set and end
 * at once. Both paths update one local position, so the thumb and the hover text show this frame's
 * input.
 */
#include "brimholt_echo/src/widgets/echo_fader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "brimholt_core/src/design/color.h"

namespace brimholt::echo {

namespace {

constexpr core::Color kTrack = core::Color::from_rgb(0x19, 0x24, 0x2F);

// NaN is mapped to 0 first, because std::clamp would hand it back: both of its comparisons are
// false.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// Whether a fader's drag gesture is open (from drag start to drag stop).
struct FaderDrag {
  bool open = false;
  bool operator==(const FaderDrag&) const = default;
};

}  // namespace

float fader_position(gui::Rect rect, gui::Vec2 pointer, bool vertical) {
  // Screen y grows downward, so a vertical track measures up from its bottom: from y 100 to 300, a
  // pointer at 250 gives 50 / 200 = 0.25.
  const float n = vertical ? (rect.bottom() - pointer.y) / rect.height() : (pointer.x - rect.left()) / rect.width();
  return clamp01(n);
}

float fader_step(float normalized, bool up, bool fine) {
  const float step = fine ? kFaderFineStep : kFaderStep;
  return clamp01(up ? normalized + step : normalized - step);
}

std::optional<float> fader_key_steps(gui::Input& input, float normalized, bool fine) {
  const auto same_shift = [fine](const gui::Modifiers& m) { return m.shift == fine; };
  // Both keys are consumed even if the first had presses; a short-circuit here would leave the
  // second key's presses to other controls.
  const auto take = [&](std::string_view a, std::string_view b) {
    const int n = input.consume_key_presses(a, same_shift);
    return n + input.consume_key_presses(b, same_shift);
  };
  std::optional<float> pending;
  // Both steps start from the same value and repeated presses count once, so Up and Down together
  // from 0.5 give 0.48.
  if (take("ArrowUp", "ArrowRight") > 0) pending = fader_step(normalized, true, fine);
  if (take("ArrowDown", "ArrowLeft") > 0) pending = fader_step(normalized, false, fine);
  return pending;
}

gui::Response echo_fader(gui::Ui& ui, gui::Rect rect, const plugin::ParamSetter& setter,
                         const plugin::FloatParam& param, bool vertical) {
  // The parameter's address in the id keeps several faders in one ui apart.
  const gui::Id id = ui.id().with("echo-fader").with(static_cast<const void*>(&param));
  gui::Response r = ui.interact(rect, id, gui::Sense::click_and_drag());
  gui::GuiMemory& memory = ui.memory();
  float n = param.normalized_value();

  // Drag: begin on start, set while a pointer position is known, end on stop. A drag that
  // ended unseen (the fader was not drawn on its release frame) still closes its gesture.
  const gui::Id drag_id = id.with("drag");
  bool drag_open = memory.get_or<FaderDrag>(drag_id, FaderDrag{}).open;
  // Runs before the start check, so a new drag begins its own gesture after an old one is closed.
  // Clearing drag_open also keeps the stop branch below from sending a second end.
  if (drag_open && !r.dragged()) {
    setter.end_set_parameter(param);
    drag_open = false;
  }
  if (r.drag_started() && !drag_open) {
    setter.begin_set_parameter(param);
    drag_open = true;
  }
  if (r.dragged() && drag_open) {
    if (const auto at = r.interact_pointer_pos()) {
      const float moved = fader_position(rect, *at, vertical);
      if (moved != n) setter.set_parameter_normalized(param, moved);
      n = moved;
    }
  }
  if (r.drag_stopped() && drag_open) {
    setter.end_set_parameter(param);
    drag_open = false;
  }
  if (drag_open) {
    memory.insert(drag_id, FaderDrag{true});
  } else {
    memory.remove(drag_id);
  }

  // A click jumps, the second click of a double click resets; keys step while focused.
  std::optional<float> pending;
  if (r.clicked()) {
    r.request_focus();
    if (r.double_clicked()) {
      pending = clamp01(param.preview_normalized(param.default_plain_value()));
    } else if (const auto at = r.interact_pointer_pos()) {
      pending = fader_position(rect, *at, vertical);
    }
  }
  // Keys step from n, which a drag may have moved in this frame, and a key step replaces a click's
  // pending value.
  if (r.has_focus())
    if (const auto stepped = fader_key_steps(ui.input(), n, ui.input().modifiers().shift)) pending = stepped;
  if (pending) {
    setter.begin_set_parameter(param);
    setter.set_parameter_normalized(param, *pending);
    setter.end_set_parameter(param);
    n = *pending;
    r.mark_changed();
  }

  if (ui.is_rect_visible(rect.expand(22.0f))) {
    const core::Color accent = ui.visuals().selection.stroke.color;
    gui::Painter p = ui.painter();
    const gui::Vec2 start =
        vertical ? gui::Vec2{rect.center().x, rect.bottom()} : gui::Vec2{rect.left(), rect.center().y};
    const gui::Vec2 end = vertical ? gui::Vec2{rect.center().x, rect.top()} : gui::Vec2{rect.right(), rect.center().y};
    const gui::Vec2 thumb = start + (end - start) * n;
    p.line_segment(start, end, gui::Stroke(vertical ? 18.0f : 7.0f, kTrack));
    p.line_segment(start, thumb, gui::Stroke(24.0f, accent.scaled(0.07f)));
    p.line_segment(start, thumb, gui::Stroke(14.0f, accent.scaled(0.15f)));
    p.line_segment(start, thumb, gui::Stroke(vertical ? 12.0f : 4.0f, accent.scaled(0.9f)));
    p.circle_filled(thumb, 22.0f, accent.scaled(0.08f));
    p.circle_filled(thumb, 16.0f, accent.scaled(0.25f));
    p.circle_filled(thumb, 12.0f, accent.scaled(0.7f));
    p.circle_stroke(thumb, 13.0f, gui::Stroke(1.4f, accent));
  }
  std::string hover = param.name();
  hover.append(": ").append(param.normalized_value_to_string(n, true)).append(kFaderHint);
  r.on_hover_text(hover);
  return r;
}

}  // namespace brimholt::echo
