/*
 * Checks how Color32 packs its channels, turns premultiplied colour into straight colour, scales
 * it and fades it. Two parameterised suites feed rows of input and expected output through one
 * check each, so a new case is a new table row. The plain tests cover the byte layout, the
 * rounding loss over many alphas and the fade in linear light. The last one paints a rectangle
 * through GuiHarness and judges the colour by the vertices it produces. The expected numbers rest
 * on rounding to the nearest integer and clamping to 0..255.
 */
#include "framework/gui/color.h"

#include <gtest/gtest.h>

#include <array>

#include "framework/gui/ui.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::gui {
namespace {

using Rgba8 = std::array<std::uint8_t, 4>;

// Four different byte values are used so that two swapped channels can't cancel out.
TEST(Color32, PackedFormHasRedInTheLowestByte) {
  const Color32 c = Color32::from_rgba_premultiplied(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(c.to_packed(), 0x44332211u);
  EXPECT_EQ(Color32::from_packed(0x44332211u), c);
}

struct StraightCase {
  Color32 premultiplied;
  Rgba8 straight;
};

class PremultipliedToStraight : public ::testing::TestWithParam<StraightCase> {};

TEST_P(PremultipliedToStraight, Converts) {
  const auto& [pre, straight] = GetParam();
  EXPECT_EQ(pre.to_straight(), straight);
  const std::uint32_t packed = to_straight_packed(pre);
  // The casts widen each channel before the shift: a uint8_t would promote to int, where 255 << 24
  // doesn't fit.
  EXPECT_EQ(packed, static_cast<std::uint32_t>(straight[0]) | (static_cast<std::uint32_t>(straight[1]) << 8) |
                        (static_cast<std::uint32_t>(straight[2]) << 16) |
                        (static_cast<std::uint32_t>(straight[3]) << 24));
}

// A straight channel is channel * 255 / alpha, rounded. For alpha 43, green 25 gives 148.3, so
// 148; for alpha 2, a channel of 1 gives 127.5, which rounds up to 128. The 200 at alpha 100 would
// be 510 and stops at 255.
INSTANTIATE_TEST_SUITE_P(
    Table, PremultipliedToStraight,
    ::testing::Values(
        StraightCase{Color32::from_rgb(255, 149, 85), {255, 149, 85, 255}},  // opaque: unchanged
        StraightCase{Color32::from_rgba_premultiplied(128, 0, 0, 128), {255, 0, 0, 128}},
        StraightCase{Color32::from_rgba_premultiplied(43, 25, 14, 43), {255, 148, 83, 43}},  // an accent at 0.17
        StraightCase{Color32::from_rgba_premultiplied(1, 1, 1, 2), {128, 128, 128, 2}},
        StraightCase{Color32::from_rgba_premultiplied(200, 10, 0, 100), {255, 26, 0, 100}},  // over-bright clamps
        StraightCase{Color32::from_rgba_premultiplied(0, 0, 0, 0), {0, 0, 0, 0}},
        StraightCase{Color32::from_rgba_premultiplied(90, 40, 0, 0), {0, 0, 0, 0}}));  // alpha 0: nothing

TEST(Color32, UnmultipliedRoundTrips) {
  // Rounding to a premultiplied byte can be off by half a step, and one step is worth 255 / alpha
  // after the way back. The tolerance is that half step plus one: 128 at alpha 1, 16 at alpha 8, 1
  // at alpha 253. Alpha starts at 1 because alpha 0 keeps no colour to recover.
  for (int a = 1; a <= 255; a += 7) {
    for (int c = 0; c <= 255; c += 15) {
      const auto v = static_cast<std::uint8_t>(c);
      const Color32 pre = Color32::from_rgba_unmultiplied(v, v, 255, static_cast<std::uint8_t>(a));
      const Rgba8 back = pre.to_straight();
      // Premultiplying loses precision at low alpha; the round trip stays within it.
      const int tolerance = 255 / (2 * a) + 1;
      EXPECT_NEAR(back[0], c, tolerance) << "alpha " << a;
      EXPECT_EQ(back[3], a);
    }
  }
}

struct ScaleCase {
  Color32 color;
  float factor;
  Color32 expected;
};

class ScaledColor : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaledColor, EveryChannelAlphaIncluded) {
  EXPECT_EQ(GetParam().color.scaled(GetParam().factor), GetParam().expected);
}

// Alpha is scaled like the colour channels, which keeps the result premultiplied: 255 * 0.18 =
// 45.9 becomes 46 beside 239 * 0.18 = 43.02, which becomes 43. Factor 30 saturates all channels,
// and a negative factor ends at transparent.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaledColor,
    ::testing::Values(
        ScaleCase{Color32::from_rgb(239, 193, 91), 0.18f, Color32::from_rgba_premultiplied(43, 35, 16, 46)},
        ScaleCase{Color32::from_rgb(239, 193, 91), 0.17f, Color32::from_rgba_premultiplied(41, 33, 15, 43)},
        ScaleCase{Color32::from_rgb(255, 149, 85), 0.17f, Color32::from_rgba_premultiplied(43, 25, 14, 43)},
        ScaleCase{Color32::from_rgb(251, 146, 112), 0.6f, Color32::from_rgba_premultiplied(151, 88, 67, 153)},
        ScaleCase{Color32::from_rgb(10, 20, 30), 30.0f, Color32::from_rgba_premultiplied(255, 255, 255, 255)},
        ScaleCase{Color32::from_rgb(10, 20, 30), -1.0f, Color32::TRANSPARENT}));

TEST(Color32, LinearMultiplyFadesInLinearLight) {
  // White at 50 %: linear 0.5 per channel is sRGB 188; alpha is linear.
  EXPECT_EQ(Color32::WHITE.linear_multiply(0.5f), Color32::from_rgba_premultiplied(188, 188, 188, 128));
  EXPECT_EQ(Color32::from_rgb(90, 174, 255).linear_multiply(1.0f), Color32::from_rgb(90, 174, 255));
  EXPECT_EQ(Color32::from_rgb(90, 174, 255).linear_multiply(0.0f), Color32::TRANSPARENT);
}

// What reaches the draw list: straight colours, and nothing for alpha 0.
TEST(Color32, DrawListsGetStraightColoursAndAlphaZeroDrawsNothing) {
  // The frame callback captures the fill by reference, so assigning it between frames changes what
  // the next frame paints.
  Color32 fill;
  testing::GuiHarness h([&](Ui& ui) { ui.painter().rect_filled(Rect::from_ltrb(10, 10, 50, 50), 0.0f, fill); });
  fill = Color32::TRANSPARENT;
  h.run_frame();
  // The frame may hold vertices of its own, so later counts are compared with this one and not
  // with zero.
  const std::size_t baseline = h.vertex_count();
  fill = Color32::from_rgba_premultiplied(90, 40, 0, 0);
  h.run_frame();
  EXPECT_EQ(h.vertex_count(), baseline) << "alpha 0 with colour channels set still draws nothing";
  fill = Color32::from_rgba_premultiplied(43, 25, 14, 43);
  h.run_frame();
  EXPECT_GT(h.vertex_count(), baseline);
  EXPECT_GT(h.count_vertices_with_color(fill), 0u);
}

}  // namespace
}  // namespace brimholt::gui
