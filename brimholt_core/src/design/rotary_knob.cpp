// The rotary knob.
#include "brimholt_core/src/design/rotary_knob.h"

#include <charconv>
#include <limits>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/palette.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kPointerIdle = palette::kMutedText;
constexpr Color kPointerLit = palette::kText;
constexpr Color kHub = Color::from_rgb(35, 43, 57);
constexpr Color kLabelText = palette::kText;

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal number as a whole text: sign, then inf / infinity / nan, or digits with an
// optional fraction (at least one digit overall) and an optional exponent.
std::optional<float> parse_decimal(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  if (ascii_iequals(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
    if (j == exp_start) return std::nullopt;
    i = j;
  }
  if (i != body.size()) return std::nullopt;
  float value = 0.0f;
  // from_chars takes no leading '+'; the magnitude is parsed and the sign applied after.
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) value = std::numeric_limits<float>::infinity();
  return negative ? -value : value;
}

// Whether `shown` reads back as `value`: equal, or within 2^-19 of the larger magnitude
// (numbers within 2^-19 of zero count as equal).
bool reads_back_as(float shown, float value) {
  if (shown == value) return true;
  constexpr float kTolerance = 1.0f / 524288.0f;  // 2^-19
  if (std::fabs(shown) <= kTolerance && std::fabs(value) <= kTolerance) return true;
  return std::fabs(shown - value) <= kTolerance * std::fmax(std::fabs(shown), std::fabs(value));
}

// Sets a change as a complete gesture, or inside the drag gesture that is open.
void apply_change(const plugin::ParamSetter& setter, const plugin::Param& param, gui::GuiMemory& memory,
                  gui::Id dial_id, float normalized, std::uint64_t frame) {
  if (memory.contains<KnobDragValue>(dial_id)) {
    setter.set_parameter_normalized(param, normalized);
    memory.insert<KnobDragValue>(dial_id, {normalized, frame});
    return;
  }
  setter.begin_set_parameter(param);
  setter.set_parameter_normalized(param, normalized);
  setter.end_set_parameter(param);
}

float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The value text of `normalized`. For the parameter's own current value the plain value is
// formatted directly, so a stored 3200 Hz does not read 3200.0002 Hz after a trip through the
// normalised form.
std::string value_text(const plugin::Param& param, float normalized, bool include_unit) {
  if (normalized == param.normalized_value()) return param.plain_value_to_string(param.plain_value(), include_unit);
  return param.normalized_value_to_string(normalized, include_unit);
}

// Paints one label line centred in its rectangle, cut with an ellipsis when too wide.
void paint_label(const gui::Ui& ui, gui::Rect rect, std::string_view text, const gui::FontId& font) {
  const std::string shown = gui::truncate_text(ui.ctx().fonts(), text, font, rect.width());
  ui.painter_at(rect).text(rect.center(), gui::Align2::center_center(), shown, font, kLabelText);
}

void typed_entry(gui::Ui& labels, gui::Rect value_rect, const plugin::ParamSetter& setter, const plugin::Param& param,
                 gui::Id dial_id, std::string text, float field_size, bool& changed) {
  gui::Context& ctx = labels.ctx();
  gui::GuiMemory& memory = ctx.memory();
  const gui::Id entry_id = knob_entry_id(dial_id);
  if (knob_focus_get(memory, dial_id)) {
    ctx.request_focus(entry_id);
    knob_focus_clear(memory, dial_id);
  }
  // The text field reverts and lets go on Escape, which looks like a commit by focus loss:
  // the keys are read here, before the field takes them.
  const bool escape = ctx.input().key_pressed("Escape");
  const bool enter = ctx.input().key_pressed("Enter");
  gui::Ui field_ui = labels.child_ui(value_rect, gui::Layout::top_down(gui::Align::Center), "entry");
  const gui::Response field = gui::TextEdit::singleline(&text)
                                  .id(entry_id)
                                  .desired_width(value_rect.width())
                                  .font(gui::FontId::monospace(field_size))
                                  .text_color(kLabelText)
                                  .show(field_ui);
  if (escape) {
    memory.remove(entry_id);
    ctx.surrender_focus(entry_id);
  } else if (field.lost_focus() || enter) {
    const auto parsed = param.string_to_normalized_value(text);
    if (parsed && std::isfinite(*parsed)) {
      apply_change(setter, param, memory, dial_id, clamp01(*parsed), ctx.frame_number());
      changed = true;
    }
    memory.remove(entry_id);
    ctx.surrender_focus(entry_id);
  } else {
    memory.insert<std::string>(entry_id, std::move(text));
  }
}

}  // namespace

gui::Id knob_dial_id(const gui::Ui& ui, const plugin::Param& param) {
  return ui.id().with("rotary").with(static_cast<const void*>(&param));
}

std::optional<float> knob_drag_value(const gui::GuiMemory& memory, gui::Id dial_id) {
  if (const auto d = memory.get<KnobDragValue>(dial_id)) return d->normalized;
  return std::nullopt;
}

std::optional<std::string> knob_entry_text(const gui::GuiMemory& memory, gui::Id dial_id) {
  return memory.get<std::string>(knob_entry_id(dial_id));
}

void knob_focus_set(gui::GuiMemory& memory, gui::Id dial_id, const plugin::Param& param) {
  memory.insert<std::string>(knob_entry_id(dial_id), param.plain_value_to_string(param.plain_value(), false));
  memory.insert<bool>(knob_focus_request_id(dial_id), true);
}

bool knob_focus_get(const gui::GuiMemory& memory, gui::Id dial_id) {
  return memory.get_or<bool>(knob_focus_request_id(dial_id), false);
}

void knob_focus_clear(gui::GuiMemory& memory, gui::Id dial_id) { memory.remove(knob_focus_request_id(dial_id)); }

float knob_step(const plugin::Param& param, float normalized, bool up, bool fine) {
  const float plain = param.snap_plain(param.preview_plain(normalized));
  const float stepped = up ? param.next_step(plain, fine) : param.previous_step(plain, fine);
  return clamp01(param.preview_normalized(stepped));
}

std::optional<float> knob_key_steps(gui::Input& input, const plugin::Param& param, float normalized, bool fine) {
  const auto plain_arrow = [](const gui::Modifiers& m) { return !m.ctrl && !m.command(); };
  const auto take = [&](std::string_view key, std::string_view fallback) {
    const int n = input.consume_key_presses(key, plain_arrow);
    return n > 0 ? n : input.consume_key_presses(fallback, plain_arrow);
  };
  std::optional<float> pending;
  if (take("ArrowUp", "ArrowRight") > 0) pending = knob_step(param, normalized, true, fine);
  if (take("ArrowDown", "ArrowLeft") > 0) pending = knob_step(param, normalized, false, fine);
  return pending;
}

std::string knob_value_label(std::string_view text) {
  const auto value = parse_decimal(text);
  if (!value) return std::string(text);
  for (int decimals = 0; decimals < 6; ++decimals) {
    std::string shown = fmt::format("{:.{}f}", *value, decimals);
    if (const auto back = parse_decimal(shown); back && reads_back_as(*back, *value)) return shown;
  }
  return fmt::format("{:.6f}", *value);
}

gui::Response rotary_knob(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::Param& param, Color color,
                          float diameter) {
  const float d = std::fmax(diameter, kKnobMinDiameter);  // NaN gives the minimum
  const bool large = d >= kKnobLargeDiameter;
  auto [rect, outer] = ui.allocate_exact_size({d, d + kKnobLabelsHeight}, gui::Sense::hover());
  gui::Context& ctx = ui.ctx();
  gui::GuiMemory& memory = ctx.memory();
  gui::Input& input = ctx.input();
  const std::uint64_t frame = ctx.frame_number();
  const gui::Rect dial = gui::Rect::from_min_size(rect.min, {d, d});
  const gui::Id dial_id = knob_dial_id(ui, param);
  gui::Response r = ui.interact(dial, dial_id, gui::Sense::click_and_drag());

  float v = param.normalized_value();
  const bool shift = input.modifiers().shift;
  bool changed = false;

  // A drag that ended without a drag stop (the knob was not drawn for a frame) still closes
  // its gesture.
  auto drag = memory.get<KnobDragValue>(dial_id);
  if (drag && !r.dragged()) {
    setter.end_set_parameter(param);
    memory.remove(dial_id);
    drag.reset();
  }
  // 1. Drag start.
  if (r.drag_started() && !drag) {
    setter.begin_set_parameter(param);
    drag = KnobDragValue{v, 0};
    memory.insert<KnobDragValue>(dial_id, *drag);
  }
  // 2. Dragged: moved once per frame, from the stored drag value.
  if (r.dragged() && drag) {
    if (drag->frame != frame) {
      const float k = shift ? kKnobFineDragPerPoint : kKnobDragPerPoint;
      drag = KnobDragValue{clamp01(drag->normalized - r.drag_delta().y * k), frame};
      memory.insert<KnobDragValue>(dial_id, *drag);
      setter.set_parameter_normalized(param, drag->normalized);
      changed = true;
    }
    v = drag->normalized;
  }
  // 3. Drag stop.
  if (r.drag_stopped() && drag) {
    setter.end_set_parameter(param);
    memory.remove(dial_id);
  }
  // 4. Double click: the default.
  std::optional<float> pending;
  if (r.clicked() && r.double_clicked()) pending = clamp01(param.preview_normalized(param.default_plain_value()));
  // 5. A click (or keyboard activation) gives the dial keyboard focus.
  if (r.clicked()) r.request_focus();
  // 6. Arrow keys while focused.
  if (r.has_focus())
    if (const auto stepped = knob_key_steps(input, param, v, shift)) pending = stepped;
  // 7. The wheel while hovered and focused, and not scrolling the editor as well.
  if (r.hovered() && r.has_focus() && !r.dragged()) {
    const float wheel = input.take_wheel_delta_y();
    if (wheel > 0.0f) pending = knob_step(param, v, true, shift);
    if (wheel < 0.0f) pending = knob_step(param, v, false, shift);
  }
  // 8. One change.
  if (pending) {
    apply_change(setter, param, memory, dial_id, *pending, frame);
    v = *pending;
    changed = true;
  }

  const bool visible = ui.is_rect_visible(rect);
  if (visible) {
    const Color second = instrument_secondary(ctx).value_or(color);
    const gui::Painter painter = ui.painter();
    paint_dial(painter, dial, v, color, second);
    const gui::Vec2 c = dial.center();
    const float a = v * 1.5f * kPi + 0.75f * kPi;
    const gui::Vec2 dir{std::cos(a), std::sin(a)};
    const bool lit = r.hovered() || (r.has_focus() && input.window_focused());
    gui::Painter p = painter;
    p.line_segment(c + dir * (0.07f * d), c + dir * (0.34f * d), gui::Stroke(1.5f, lit ? kPointerLit : kPointerIdle));
    p.circle_filled(c, 2.0f, kHub);
  }

  // Labels: the name, then the value text or the entry field.
  gui::Ui labels = ui.child_ui_with_id(rect, gui::Layout::top_down(gui::Align::Center), dial_id.with("labels"));
  const float x0 = rect.left();
  const float y0 = rect.top();
  const gui::Rect name_rect = gui::Rect::from_ltrb(x0 + 2.0f, y0 + d + 3.0f, x0 + d - 2.0f, y0 + d + 20.0f);
  const gui::Rect value_rect = gui::Rect::from_ltrb(x0 + 3.0f, y0 + d + 22.0f, x0 + d - 3.0f, y0 + d + 43.0f);
  const gui::FontId name_font = gui::FontId::proportional(large ? 16.0f : 12.0f);
  const gui::FontId value_font = gui::FontId::monospace(large ? 20.0f : 14.0f);
  if (visible) paint_label(labels, name_rect, param.name(), name_font);
  labels.interact(name_rect, labels.id().with("name"), gui::Sense::hover()).on_hover_text(param.name());

  if (auto entry = knob_entry_text(memory, dial_id)) {
    typed_entry(labels, value_rect, setter, param, dial_id, std::move(*entry), large ? 18.0f : 13.0f, changed);
  } else {
    if (visible) paint_label(labels, value_rect, knob_value_label(value_text(param, v, true)), value_font);
    const gui::Response value = labels.interact(value_rect, labels.id().with("value"), gui::Sense::click_only());
    if (value.clicked()) knob_focus_set(memory, dial_id, param);
  }

  if (changed) {
    r.mark_changed();
    v = param.normalized_value();
  }
  const std::string hover = param.name() + ": " + value_text(param, v, true) + "\n" + std::string(kKnobDragHint) +
                            "\n" + std::string(kKnobTypeHint);
  r.on_hover_text(hover);
  return r;
}

}  // namespace brimholt::core
