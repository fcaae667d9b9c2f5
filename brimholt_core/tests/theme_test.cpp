// Theme and fonts: colour scaling, the style's colours, the faces text is drawn with, and that
// reinstalling and switching themes change nothing.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "brimholt_core/src/design/product_registry.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/tests/design_test_support.h"

namespace brimholt::core {
namespace {

TEST(ColorScaling, ScalesEveryChannelAlphaIncluded) {
  struct Case {
    Color in;
    float factor;
    Color out;
  };
  const Case cases[] = {
      {Color::from_rgb(239, 193, 91), 0.18f, {43, 35, 16, 46}},
      {Color::from_rgb(239, 193, 91), 0.17f, {41, 33, 15, 43}},
      {Color::from_rgb(255, 149, 85), 0.17f, {43, 25, 14, 43}},
      {Color::from_rgb(255, 149, 85), 0.18f, {46, 27, 15, 46}},
      {Color::from_rgb(251, 146, 112), 0.12f, {30, 18, 13, 31}},
      {Color::from_rgb(251, 146, 112), 0.6f, {151, 88, 67, 153}},
      {Color::from_rgb(10, 20, 30), 0.0f, {0, 0, 0, 0}},
      {Color::from_rgb(200, 100, 50), 2.0f, {255, 200, 100, 255}},  // clamped at 255
      {Color::from_rgb(200, 100, 50), -1.0f, {0, 0, 0, 0}},         // clamped at 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.in.scaled(c.factor), c.out) << "factor " << c.factor;
  }
}

TEST(Theme, StyleCarriesTheAccentAndTheFixedPalette) {
  const Color accent = product_info("distortion").primary;
  ASSERT_EQ(accent, Color::from_rgb(255, 149, 85));
  const gui::Style s = theme_style(gui::Style{}, accent);
  const gui::Visuals& v = s.visuals;

  EXPECT_EQ(v.override_text_color, Color::from_rgb(238, 239, 242));
  EXPECT_EQ(v.panel_fill, Color::from_rgb(5, 8, 14));
  EXPECT_EQ(v.window_fill, Color::from_rgb(10, 15, 24));
  EXPECT_EQ(v.extreme_bg_color, Color::from_rgb(5, 8, 14));
  EXPECT_EQ(v.faint_bg_color, Color::from_rgb(10, 15, 24));
  EXPECT_EQ(v.widgets.noninteractive.bg_fill, Color::from_rgb(10, 15, 24));
  EXPECT_EQ(v.widgets.noninteractive.fg_stroke, gui::Stroke(1.0f, Color::from_rgb(157, 163, 175)));
  EXPECT_EQ(v.widgets.inactive.bg_fill, Color::from_rgb(26, 28, 33));
  EXPECT_EQ(v.widgets.inactive.bg_stroke, gui::Stroke(1.0f, Color::from_rgb(37, 45, 61)));
  EXPECT_EQ(v.widgets.hovered.bg_fill, Color::from_rgb(37, 40, 46));
  EXPECT_EQ(v.widgets.hovered.bg_stroke, gui::Stroke(1.0f, accent));
  EXPECT_EQ(v.widgets.active.bg_fill, Color(43, 25, 14, 43));
  EXPECT_EQ(v.widgets.active.bg_stroke, gui::Stroke(1.0f, accent));
  for (const gui::WidgetVisuals* w : {&v.widgets.inactive, &v.widgets.hovered, &v.widgets.active})
    EXPECT_EQ(w->rounding, 9.0f);
  EXPECT_EQ(v.selection.bg_fill, Color(46, 27, 15, 46));
  EXPECT_EQ(v.selection.stroke, gui::Stroke(1.0f, accent));

  // What the theme does not set keeps the toolkit's dark defaults.
  const gui::Visuals dark = gui::Visuals::dark();
  EXPECT_EQ(v.widgets.open, dark.widgets.open);
  EXPECT_EQ(v.widgets.hovered.fg_stroke, dark.widgets.hovered.fg_stroke);
  EXPECT_EQ(v.widgets.inactive.weak_bg_fill, dark.widgets.inactive.weak_bg_fill);
  EXPECT_EQ(v.warn_fg_color, dark.warn_fg_color);
  EXPECT_EQ(v.window_rounding, dark.window_rounding);

  EXPECT_EQ(s.spacing.item_spacing, gui::Vec2(12.0f, 8.0f));
  EXPECT_EQ(s.spacing.button_padding, gui::Vec2(14.0f, 8.0f));
  EXPECT_EQ(s.font(gui::TextStyle::Body), gui::FontId::proportional(16.0f));
  EXPECT_EQ(s.font(gui::TextStyle::Small), gui::FontId::proportional(13.0f));
  EXPECT_EQ(s.font(gui::TextStyle::Button), gui::FontId::proportional(15.0f));
  EXPECT_EQ(s.font(gui::TextStyle::Heading), gui::Style{}.font(gui::TextStyle::Heading));
}

TEST(Theme, KeepsTheCopiedStylesOtherValues) {
  gui::Style base;
  base.drag_threshold = 3.0f;
  base.spacing.indent = 31.0f;
  base.visuals = gui::Visuals::light();  // replaced by the stock dark visuals
  const gui::Style s = theme_style(base, Color::from_rgb(1, 2, 3));
  EXPECT_EQ(s.drag_threshold, 3.0f);
  EXPECT_EQ(s.spacing.indent, 31.0f);
  EXPECT_TRUE(s.visuals.dark_mode);
}

TEST(Theme, FontsPutGeistInFrontOfTheDefaults) {
  const gui::FontDefinitions defs = theme_fonts();
  const auto& proportional = defs.families.at(gui::FontFamily::proportional());
  const auto& mono = defs.families.at(gui::FontFamily::monospace());
  ASSERT_GE(proportional.size(), 2u);
  ASSERT_GE(mono.size(), 2u);
  EXPECT_EQ(proportional.front(), "geist");
  EXPECT_EQ(mono.front(), "geist-mono");
  EXPECT_EQ(proportional[1], gui::FontDefinitions::defaults().families.at(gui::FontFamily::proportional()).front());
  EXPECT_EQ(defs.font_data.at("geist")->bytes().size(), 126048u);
  EXPECT_GT(defs.font_data.at("geist-mono")->bytes().size(), 100000u);
}

// The name of the first face baked into the font that draws `font`.
std::string face_of(const gui::Context& ctx, const gui::FontId& font) {
  const ImFont* f = ctx.fonts().pick(font).font;
  return f && f->ConfigData ? std::string(f->ConfigData->Name) : std::string();
}

TEST(Theme, InstalledContextDrawsDefaultTextInGeist) {
  auto h = test::themed_harness([](gui::Ui& ui) { ui.label("Body text"); }, "eq");
  h.run_frame();
  const auto text = h.text_record("Body text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->font, gui::FontId::proportional(16.0f));
  EXPECT_EQ(text->text_color, Color::from_rgb(238, 239, 242));
  EXPECT_EQ(face_of(h.context(), text->font).rfind("geist ", 0), 0u) << face_of(h.context(), text->font);
  EXPECT_EQ(face_of(h.context(), gui::FontId::monospace(12.0f)).rfind("geist-mono ", 0), 0u);
  EXPECT_EQ(h.context().style().visuals.selection.stroke.color, product_info("eq").primary);
}

TEST(Theme, ReinstallingAndSwitchingThemesChangeNothing) {
  gui::Context ctx;
  install_theme(ctx, "pulse");
  const gui::Style first = ctx.style_of(gui::Theme::Dark);
  const gui::FontDefinitions fonts = ctx.font_definitions();
  EXPECT_EQ(ctx.style_of(gui::Theme::Light), first);

  install_theme(ctx, "pulse");
  EXPECT_EQ(ctx.style_of(gui::Theme::Dark), first);
  EXPECT_EQ(ctx.style_of(gui::Theme::Light), first);
  EXPECT_EQ(ctx.font_definitions().families, fonts.families);

  ctx.set_theme(gui::Theme::Light);
  EXPECT_EQ(ctx.style(), first);
}

TEST(ThemeDeathTest, UnknownProductStopsBeforeInstalling) {
  EXPECT_DEATH(
      {
        gui::Context ctx;
        install_theme(ctx, "Duck");
      },
      "unknown Brimholt product: Duck");
}

}  // namespace
}  // namespace brimholt::core
