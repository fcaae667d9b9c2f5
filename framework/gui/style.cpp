#include "framework/gui/style.h"

#include "framework/gui/response.h"

namespace brimholt::gui {

namespace {

constexpr Color32 gray(std::uint8_t v) { return Color32::from_rgb(v, v, v); }

}  // namespace

Color32 Visuals::weak_text_color() const { return text_color().scaled(0.6f); }

Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  v.widgets.noninteractive = {gray(27), gray(27), Stroke(1.0f, gray(60)), 2.0f, Stroke(1.0f, gray(140)), 0.0f};
  v.widgets.inactive = {gray(60), gray(60), Stroke(), 2.0f, Stroke(1.0f, gray(180)), 0.0f};
  v.widgets.hovered = {gray(70), gray(70), Stroke(1.0f, gray(150)), 3.0f, Stroke(1.5f, gray(240)), 1.0f};
  v.widgets.active = {gray(55), gray(55), Stroke(1.0f, gray(255)), 2.0f, Stroke(2.0f, gray(255)), 1.0f};
  v.widgets.open = {gray(27), gray(45), Stroke(1.0f, gray(60)), 2.0f, Stroke(1.0f, gray(210)), 0.0f};
  v.selection = {Color32::from_rgb(0, 92, 128), Stroke(1.0f, Color32::from_rgb(192, 222, 255))};
  v.hyperlink_color = Color32::from_rgb(90, 170, 255);
  v.faint_bg_color = gray(5);
  v.extreme_bg_color = gray(10);
  v.code_bg_color = gray(64);
  v.warn_fg_color = Color32::from_rgb(255, 143, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_rounding = 6.0f;
  v.window_stroke = Stroke(1.0f, gray(60));
  v.window_fill = gray(27);
  v.panel_fill = gray(27);
  v.menu_rounding = 6.0f;
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.widgets.noninteractive = {gray(248), gray(248), Stroke(1.0f, gray(190)), 2.0f, Stroke(1.0f, gray(80)), 0.0f};
  v.widgets.inactive = {gray(230), gray(230), Stroke(), 2.0f, Stroke(1.0f, gray(60)), 0.0f};
  v.widgets.hovered = {gray(220), gray(220), Stroke(1.0f, gray(105)), 3.0f, Stroke(1.5f, gray(0)), 1.0f};
  v.widgets.active = {gray(165), gray(165), Stroke(1.0f, gray(0)), 2.0f, Stroke(2.0f, gray(0)), 1.0f};
  v.widgets.open = {gray(220), gray(220), Stroke(1.0f, gray(160)), 2.0f, Stroke(1.0f, gray(0)), 0.0f};
  v.selection = {Color32::from_rgb(144, 209, 255), Stroke(1.0f, Color32::from_rgb(0, 83, 125))};
  v.hyperlink_color = Color32::from_rgb(0, 155, 255);
  v.faint_bg_color = gray(245);
  v.extreme_bg_color = gray(255);
  v.code_bg_color = gray(230);
  v.warn_fg_color = Color32::from_rgb(255, 100, 0);
  v.error_fg_color = Color32::from_rgb(255, 0, 0);
  v.window_stroke = Stroke(1.0f, gray(190));
  v.window_fill = gray(248);
  v.panel_fill = gray(248);
  return v;
}

std::map<TextStyle, FontId> Style::default_text_styles() {
  return {
      {TextStyle::Small, FontId::proportional(10.0f)},   {TextStyle::Body, FontId::proportional(14.0f)},
      {TextStyle::Monospace, FontId::monospace(12.0f)},  {TextStyle::Button, FontId::proportional(14.0f)},
      {TextStyle::Heading, FontId::proportional(20.0f)},
  };
}

FontId Style::font(TextStyle s) const {
  if (const auto it = text_styles.find(s); it != text_styles.end()) return it->second;
  return default_text_styles().at(s);
}

const WidgetVisuals& Style::interact(const Response& r) const {
  if (!r.enabled || !r.sense.interactive()) return visuals.widgets.noninteractive;
  if (r.is_pointer_button_down_on() || r.dragged()) return visuals.widgets.active;
  if (r.hovered() || r.has_focus()) return visuals.widgets.hovered;
  return visuals.widgets.inactive;
}

WidgetVisuals Style::interact_selectable(const Response& r, bool selected) const {
  WidgetVisuals v = interact(r);
  if (selected) {
    v.bg_fill = visuals.selection.bg_fill;
    v.weak_bg_fill = visuals.selection.bg_fill;
    v.fg_stroke = visuals.selection.stroke;
  }
  return v;
}

}  // namespace brimholt::gui
