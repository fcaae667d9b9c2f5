// The design system's theme: fonts and style.
#include "brimholt_core/src/design/theme.h"

#include <string>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core_fonts.h"

namespace brimholt::core {

namespace {

using palette::kMutedText;
using palette::kOutline;
using palette::kText;
constexpr Color kPanel = palette::kEditorFill;
constexpr Color kWindow = palette::kWindowFill;
constexpr Color kInactiveFill = Color::from_rgb(26, 28, 33);
constexpr Color kHoveredFill = Color::from_rgb(37, 40, 46);
constexpr float kWidgetRounding = 9.0f;

}  // namespace

gui::FontDefinitions theme_fonts() {
  gui::FontDefinitions defs = gui::FontDefinitions::defaults();
  defs.add_font_data(std::string(kGeistFont), fonts::geist_regular, fonts::geist_regular_size);
  defs.add_font_data(std::string(kGeistMonoFont), fonts::geist_mono_regular, fonts::geist_mono_regular_size);
  defs.insert_face(gui::FontFamily::proportional(), 0, std::string(kGeistFont));
  defs.insert_face(gui::FontFamily::monospace(), 0, std::string(kGeistMonoFont));
  return defs;
}

gui::Style theme_style(const gui::Style& base, Color accent) {
  gui::Style style = base;
  gui::Visuals& v = style.visuals;
  v = gui::Visuals::dark();
  v.override_text_color = kText;
  v.panel_fill = kPanel;
  v.window_fill = kWindow;
  v.extreme_bg_color = kPanel;
  v.faint_bg_color = kWindow;

  v.widgets.noninteractive.bg_fill = kWindow;
  v.widgets.noninteractive.bg_stroke = gui::Stroke(1.0f, kOutline);
  v.widgets.noninteractive.fg_stroke = gui::Stroke(1.0f, kMutedText);

  v.widgets.inactive.bg_fill = kInactiveFill;
  v.widgets.inactive.bg_stroke = gui::Stroke(1.0f, kOutline);
  v.widgets.inactive.rounding = kWidgetRounding;

  v.widgets.hovered.bg_fill = kHoveredFill;
  v.widgets.hovered.bg_stroke = gui::Stroke(1.0f, accent);
  v.widgets.hovered.rounding = kWidgetRounding;

  v.widgets.active.bg_fill = accent.scaled(0.17f);
  v.widgets.active.bg_stroke = gui::Stroke(1.0f, accent);
  v.widgets.active.rounding = kWidgetRounding;

  v.selection.bg_fill = accent.scaled(0.18f);
  v.selection.stroke = gui::Stroke(1.0f, accent);

  style.spacing.item_spacing = {12.0f, 8.0f};
  style.spacing.button_padding = {14.0f, 8.0f};
  style.text_styles[gui::TextStyle::Body] = gui::FontId::proportional(16.0f);
  style.text_styles[gui::TextStyle::Small] = gui::FontId::proportional(13.0f);
  style.text_styles[gui::TextStyle::Button] = gui::FontId::proportional(15.0f);
  return style;
}

void install_theme(gui::Context& ctx, std::string_view product_id) {
  const ProductInfo info = product_info(product_id);  // stops on an unknown id, before any change
  ctx.set_fonts(theme_fonts());
  gui::Style style = theme_style(ctx.style_of(gui::Theme::Dark), info.primary);
  ctx.set_style_of(gui::Theme::Light, style);
  ctx.set_style_of(gui::Theme::Dark, std::move(style));
}

}  // namespace brimholt::core
