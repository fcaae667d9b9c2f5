/*
 * Checks which face draws a character and at which pixel size its glyphs are baked. Each test sets
 * fonts or a style on a Context, runs one empty frame and then queries the font system, so the
 * frame has to come between setup and query. Sizes are asked for in logical points, while baked
 * sizes are physical pixels. Text between two baked sizes is drawn from the larger one and scaled
 * down.
 */
#include "framework/gui/fonts.h"

#include <gtest/gtest.h>

#include "brimholt_core_fonts.h"
#include "framework/gui/context.h"
#include "framework/gui/ui.h"

namespace brimholt::gui {
namespace {

// The definitions the design system installs: Geist faces in front of the defaults.
FontDefinitions with_geist() {
  // Starting from the defaults keeps their faces behind the new ones, where they can supply
  // characters that the first face lacks.
  FontDefinitions d = FontDefinitions::defaults();
  d.add_font_data("geist", core::fonts::geist_regular, core::fonts::geist_regular_size);
  d.add_font_data("geist-mono", core::fonts::geist_mono_regular, core::fonts::geist_mono_regular_size);
  // Index 0 puts the face in front, and the name has to match one registered through
  // add_font_data.
  d.insert_face(FontFamily::proportional(), 0, "geist");
  d.insert_face(FontFamily::monospace(), 0, "geist-mono");
  return d;
}

// Draws nothing; it exists to make the context take up its pending fonts, style and pixel density.
void run_one_frame(Context& ctx, float pixels_per_point = 1.0f) {
  FrameInput in;
  in.pixels_per_point = pixels_per_point;
  ctx.run_frame(in, [](Ui&) {});
}

class GlyphCoverage : public ::testing::TestWithParam<char32_t> {
 protected:
  // One context serves all parameters of the suite, so the fonts are set up once and not for each
  // code point. The tests only read from it.
  static void SetUpTestSuite() {
    ctx_ = new Context();
    ctx_->set_fonts(with_geist());
    run_one_frame(*ctx_);
  }
  static void TearDownTestSuite() {
    delete ctx_;
    ctx_ = nullptr;
  }
  static Context* ctx_;
};
Context* GlyphCoverage::ctx_ = nullptr;

TEST_P(GlyphCoverage, BothFamiliesDrawTheCodePoint) {
  // Succeeds if a face of the family has the glyph, whichever it is, so a default face may fill
  // in. The cast prints a failing code point as a hex number.
  EXPECT_TRUE(ctx_->fonts().has_glyph(FontFamily::proportional(), GetParam()))
      << std::hex << static_cast<std::uint32_t>(GetParam());
  EXPECT_TRUE(ctx_->fonts().has_glyph(FontFamily::monospace(), GetParam()))
      << std::hex << static_cast<std::uint32_t>(GetParam());
}

// Minus sign, infinity, middle dot, ellipsis, black circle, capital delta; and the white
// circle, em dash and U+FFFD the readouts and toggles also show.
INSTANTIATE_TEST_SUITE_P(DesignSystemText, GlyphCoverage,
                         ::testing::Values(U'\u2212', U'\u221E', U'\u00B7', U'\u2026', U'\u25CF', U'\u0394', U'\u25CB',
                                           U'\u2014', U'\u221A', U'\u2192', U'\u0141', U'\uFFFD'));

TEST(Fonts, GeistFacesComeFirst) {
  // Separate contexts, so that both font sets can be measured side by side.
  Context plain;
  run_one_frame(plain);
  Context geist;
  geist.set_fonts(with_geist());
  run_one_frame(geist);
  // The same text measures differently once Geist draws it instead of DejaVu Sans.
  const FontId body = FontId::proportional(16.0f);
  EXPECT_NE(plain.fonts().text_size("Brimholt Wordmark", body).x, geist.fonts().text_size("Brimholt Wordmark", body).x);
  // Geist Mono has equal advances; DejaVu Sans (the monospace default here) does not.
  const FontId mono = FontId::monospace(12.0f);
  EXPECT_FLOAT_EQ(geist.fonts().text_size("iiii", mono).x, geist.fonts().text_size("WWWW", mono).x);
  EXPECT_NE(plain.fonts().text_size("iiii", mono).x, plain.fonts().text_size("WWWW", mono).x);
}

TEST(Fonts, SizesBetweenBakesUseTheNearestLargerBake) {
  Context ctx;
  run_one_frame(ctx);
  const auto baked = ctx.fonts().baked_sizes(FontFamily::proportional());
  ASSERT_FALSE(baked.empty());
  // 19.5 lies between bakes and takes 20, with a scale of 19.5 / 20 = 0.975. Scaling down from the
  // larger bake avoids enlarging its pixels.
  const FontSystem::Pick at_195 = ctx.fonts().pick(FontId::proportional(19.5f));
  EXPECT_FLOAT_EQ(at_195.baked_px, 20.0f);
  EXPECT_FLOAT_EQ(at_195.scale, 19.5f / 20.0f);
  EXPECT_FLOAT_EQ(ctx.fonts().pick(FontId::proportional(16.0f)).baked_px, 16.0f);
  // Text measures in proportion to the requested size.
  const float w20 = ctx.fonts().text_size("Product name", FontId::proportional(20.0f)).x;
  const float w195 = ctx.fonts().text_size("Product name", FontId::proportional(19.5f)).x;
  // Both widths come from the same bake, so the ratio may differ from 0.975 by no more than float
  // error.
  EXPECT_NEAR(w195 / w20, 19.5f / 20.0f, 1e-4f);
  // Two lines at size 16 make 32, so a line is as high as the font size.
  EXPECT_FLOAT_EQ(ctx.fonts().text_size("A\nB", FontId::proportional(16.0f)).y, 32.0f);
}

TEST(Fonts, DpiScaleBakesPhysicalPixelsAndKeepsLogicalSizes) {
  Context one;
  run_one_frame(one, 1.0f);
  Context two;
  run_one_frame(two, 2.0f);
  // 16 points at 2 pixels per point need a bake of 32 pixels, while callers go on asking for 16.
  EXPECT_FLOAT_EQ(two.fonts().pick(FontId::proportional(16.0f)).baked_px, 32.0f);
  const float w1 = one.fonts().text_size("Bypass processing", FontId::proportional(16.0f)).x;
  const float w2 = two.fonts().text_size("Bypass processing", FontId::proportional(16.0f)).x;
  EXPECT_NEAR(w2, w1, w1 * 0.05f) << "logical text width hardly depends on the DPI scale";
}

TEST(Fonts, TextStyleSizesAreAlwaysBaked) {
  Context ctx;
  Style s;
  // An uncommon size, chosen because an exact bake for it has to come from the style and not from
  // a neighbouring size.
  s.text_styles[TextStyle::Body] = FontId::proportional(15.5f);
  ctx.set_style(s);
  run_one_frame(ctx);
  EXPECT_FLOAT_EQ(ctx.fonts().pick(FontId::proportional(15.5f)).baked_px, 15.5f);
}

TEST(Fonts, MissingFontDataIsSkippedNotFatal) {
  Context ctx;
  FontDefinitions d = FontDefinitions::defaults();
  // This name was never registered, and it stands first, so the lookup has to pass over it to
  // reach a default face.
  d.insert_face(FontFamily::proportional(), 0, "not-there");
  ctx.set_fonts(d);
  run_one_frame(ctx);
  EXPECT_TRUE(ctx.fonts().has_glyph(FontFamily::proportional(), U'A'));
}

}  // namespace
}  // namespace brimholt::gui
