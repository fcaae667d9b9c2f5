// The editor memory's accessors.
#include "brimholt_core/src/design/editor_memory.h"

namespace brimholt::core {

gui::Id instrument_secondary_id() {
  static const gui::Id id("instrument-secondary");
  return id;
}
gui::Id analysis_editor_id() {
  static const gui::Id id("analysis-editor");
  return id;
}
gui::Id header_meter_rect_id() {
  static const gui::Id id("header-meter-rect");
  return id;
}
gui::Id header_extra_rect_id() {
  static const gui::Id id("header-extra-rect");
  return id;
}

bool is_analysis_category(std::string_view category) { return category.starts_with("ANALYSIS"); }

void store_instrument_memory(gui::Context& ctx, std::string_view category, Color secondary) {
  ctx.memory().insert<bool>(analysis_editor_id(), is_analysis_category(category));
  ctx.memory().insert<Color>(instrument_secondary_id(), secondary);
}

std::optional<Color> instrument_secondary(const gui::Context& ctx) {
  return ctx.memory().get<Color>(instrument_secondary_id());
}

std::optional<bool> read_analysis_editor(const gui::Context& ctx) {
  return ctx.memory().get<bool>(analysis_editor_id());
}

void store_header_rects(gui::Context& ctx, gui::Rect meter_rect, gui::Rect extra_rect) {
  ctx.memory().insert<gui::Rect>(header_meter_rect_id(), meter_rect);
  ctx.memory().insert<gui::Rect>(header_extra_rect_id(), extra_rect);
}

std::optional<gui::Rect> read_header_meter_rect(const gui::Context& ctx) {
  return ctx.memory().get<gui::Rect>(header_meter_rect_id());
}

std::optional<gui::Rect> read_header_extra_rect(const gui::Context& ctx) {
  return ctx.memory().get<gui::Rect>(header_extra_rect_id());
}

bool input_activity(const gui::Context& ctx) {
  const gui::Input& input = ctx.input();
  for (const auto b : {gui::PointerButton::Primary, gui::PointerButton::Secondary, gui::PointerButton::Middle}) {
    if (input.button_pressed(b) || input.button_released(b)) return true;
  }
  for (const gui::InputEvent& e : input.events()) {
    if (e.type == gui::InputEvent::Type::Key && e.pressed) return true;
    if (e.type == gui::InputEvent::Type::Wheel) return true;
  }
  return false;
}

}  // namespace brimholt::core
