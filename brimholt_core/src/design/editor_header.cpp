// The editor header.
#include "brimholt_core/src/design/editor_header.h"

#include <cmath>
#include <numbers>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/session/session_bar.h"
#include "framework/gui/widgets.h"

namespace brimholt::core {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Color kSeparator = Color::from_rgb(68, 77, 96);
constexpr Color kPowerDisc = Color::from_rgb(5, 8, 18);

gui::Rect rect_at(gui::Rect r, float u, float left, float top, float right, float bottom) {
  return gui::Rect::from_ltrb(r.left() + left * u, r.top() + top, r.left() + right * u, r.top() + bottom);
}

gui::Stroke visible_stroke(float width, Color color) { return {color.is_fully_zero() ? 0.0f : width, color}; }

void paint_emblem(gui::Painter& p, gui::Rect box, const ProductInfo& info) {
  const float cx = box.left() + 21.0f;
  const float cy = box.top() + 21.0f;
  const float s = kEmblemSide * 0.43f;
  const gui::Vec2 pts[9] = {{cx - 0.9f * s, cy - 0.8f * s},
                            {cx - 0.7f * s, cy + 0.3f * s},
                            {cx, cy + 0.8f * s},
                            {cx + 0.7f * s, cy + 0.3f * s},
                            {cx + 0.9f * s, cy - 0.8f * s},
                            {cx + 0.2f * s, cy - 0.1f * s},
                            {cx, cy + 0.5f * s},
                            {cx - 0.2f * s, cy - 0.1f * s},
                            {cx - 0.9f * s, cy - 0.8f * s}};
  p.line(pts, visible_stroke(5.0f, info.primary.scaled(0.07f)));
  p.line(pts, visible_stroke(1.6f, info.primary));
  p.line_segment({cx, cy + 0.8f * s}, {cx, cy - 0.25f * s}, gui::Stroke(1.2f, info.secondary));
}

void paint_power(gui::Painter& p, gui::Vec2 c, Color glyph) {
  p.circle_filled(c, 25.0f, kPowerDisc);
  p.circle_stroke(c, 24.0f, gui::Stroke(1.0f, glyph.scaled(0.45f)));
  gui::Vec2 arc[41];
  for (int i = 0; i <= 40; ++i) {
    const float a = static_cast<float>(i) / 40.0f * 1.5f * kPi - kPi / 4.0f;
    arc[i] = {c.x + 12.0f * std::cos(a), c.y + 12.0f * std::sin(a)};
  }
  p.line(arc, gui::Stroke(2.0f, glyph));
  p.line_segment({c.x, c.y - 17.0f}, {c.x, c.y - 3.0f}, gui::Stroke(2.0f, glyph));
}

}  // namespace

std::string_view header_subtitle(std::string_view product_id, const ProductInfo& info) {
  if (product_id == "distortion") return "Saturation & Distortion";
  if (product_id == "echo") return "Advanced Delay";
  if (product_id == "svx") return "Stereo Intelligence";
  return info.category;
}

HeaderLayout header_layout(gui::Rect r, std::string_view product_id) {
  HeaderLayout l;
  const float u = r.width() / kHeaderDesignWidth;
  l.u = u;
  l.q = std::fmin(u, 1.0f);
  l.backdrop = gui::Rect::from_ltrb(r.left() - 18.0f, r.top() - 5.0f, r.right() + 18.0f, r.bottom() + 5.0f);
  // The emblem keeps its 42 px while positions scale: below the design width the wordmark
  // keeps the design's 12 px (scaled like the text) right of the emblem's box, so it never
  // runs onto the emblem.
  const float emblem_right = r.left() + kEmblemLeft * u + kEmblemSide;
  l.wordmark = {std::fmax(r.left() + 82.0f * u, emblem_right + 12.0f * l.q), r.top() + 36.0f};
  l.emblem = gui::Rect::from_min_size({r.left() + kEmblemLeft * u, r.top() + 17.0f}, {kEmblemSide, kEmblemSide});
  l.name = {r.left() + 278.0f * u, r.top() + 4.0f};
  l.subtitle = {r.left() + 278.0f * u, r.top() + 52.0f};
  l.help = rect_at(r, u, 278.0f, 4.0f, 558.0f, 74.0f);
  l.session_bar = rect_at(r, u, 580.0f, 12.0f, 920.0f, 56.0f);
  // The compare controls sit on the upper band, except for the distortion, which keeps that
  // band for its own panel (the extra rectangle) and puts them on the lower band beside the
  // loudness readout: 360u by 24 px starting at 1054u, right of the meter rectangle (which
  // ends at 1040u with the readout's Reset), so the compare button never covers the Reset.
  l.compare = product_id == "distortion" ? rect_at(r, u, 1054.0f, 62.0f, 1414.0f, 86.0f)
                                         : rect_at(r, u, 1154.0f, 14.0f, 1392.0f, 58.0f);
  l.power_centre = {r.right() - 38.0f * u, r.top() + 36.0f};
  l.power = gui::Rect::from_center_size(l.power_centre, {48.0f, 48.0f});
  l.meter = rect_at(r, u, 580.0f, 64.0f, 1040.0f, 88.0f);
  l.extra = rect_at(r, u, 960.0f, 14.0f, 1390.0f, 56.0f);
  return l;
}

float editor_header(gui::Ui& ui, const ProductInfo& info, std::string_view product_id,
                    const plugin::ParamSetter& setter, const plugin::BoolParam& bypass) {
  const float width = ui.available_width();
  auto [r, area] = ui.allocate_exact_size({width, kHeaderHeight}, gui::Sense::hover());
  const HeaderLayout l = header_layout(r, product_id);
  gui::Context& ctx = ui.ctx();
  gui::Painter p = ui.painter();

  paint_backdrop(p, l.backdrop, 43.0f, info.primary, info.secondary);
  paint_emblem(p, l.emblem, info);
  p.text(l.wordmark, gui::Align2::left_center(), "BRIMHOLT", gui::FontId::proportional(21.0f * l.q),
         palette::kMutedText);
  const float sep_x = r.left() + 240.0f * l.u;
  p.line_segment({sep_x, r.top() + 10.0f}, {sep_x, r.bottom() - 15.0f}, gui::Stroke(1.0f, kSeparator));
  p.text(l.name, gui::Align2::left_top(), info.name, gui::FontId::proportional(39.0f * l.q), palette::kText);
  p.text(l.subtitle, gui::Align2::left_top(), header_subtitle(product_id, info), gui::FontId::proportional(16.0f * l.q),
         palette::kMutedText);

  ui.interact(l.help, ui.id().with("product-help"), gui::Sense::hover()).on_hover_ui_width(460.0f, [&](gui::Ui& tip) {
    tip.label(gui::RichText(info.tagline));
    tip.label(gui::RichText(info.help));
    tip.label(gui::RichText(kHeaderHelpHint).small());
  });

  sound_session_ui(ui, setter.context(), product_id, l.session_bar, l.compare, info.primary);

  // The glyph shows the state before this frame's click.
  const bool bypassed = bypass.value();
  gui::Response power = ui.interact(l.power, ui.id().with("instrument-power"), gui::Sense::click_only());
  paint_power(p, l.power_centre, bypassed ? palette::kMutedText : info.primary);
  if (power.clicked()) {
    setter.begin_set_parameter(bypass);
    setter.set_parameter_normalized(bypass, bypassed ? 0.0f : 1.0f);
    setter.end_set_parameter(bypass);
  }
  power.on_hover_text(kPowerTooltip);

  store_header_rects(ctx, l.meter, l.extra);
  ui.add_space(kHeaderGap);
  return kHeaderHeight;
}

gui::Rect header_extra_rect(const gui::Ui& ui) {
  return read_header_extra_rect(ui.ctx()).value_or(gui::Rect::nothing());
}

}  // namespace brimholt::core
