/*
 * Converts colours between premultiplied 8-bit, straight 8-bit and linear float forms. The integer
 * paths round by adding about half the divisor, and the float paths add 0.5 and then clamp and
 * truncate. Fading in linear light goes out to floats and back through the same pair of
 * conversions.
 */
#include "framework/gui/color.h"

#include <algorithm>
#include <cmath>

namespace brimholt::gui {

namespace {

std::uint8_t clamp_u8(float v) {
  // Integer part of the clamped value; NaN becomes 0.
  if (!(v > 0.0f)) return 0;
  // Both bounds are tested before the cast, because converting a float beyond the integer type's
  // range is undefined.
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float linear_to_srgb(float c) {
  // The negated comparison also sends NaN to 0.
  if (!(c > 0.0f)) return 0.0f;
  if (c >= 1.0f) return 1.0f;
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

}  // namespace

Color32 Color32::from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  if (a == 255) return {r, g, b, 255};
  if (a == 0) return TRANSPARENT;
  const auto mul = [a](std::uint8_t c) {
    // 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127u) / 255u);
  };
  return {mul(r), mul(g), mul(b), a};
}

Color32 Color32::scaled(float factor) const {
  const auto s = [factor](std::uint8_t c) { return clamp_u8(static_cast<float>(c) * factor + 0.5f); };
  return {s(r), s(g), s(b), s(a)};
}

Color32 Color32::linear_multiply(float factor) const {
  Rgba lin = Rgba::from_color32(*this);
  lin.r *= factor;
  lin.g *= factor;
  lin.b *= factor;
  lin.a *= factor;
  return lin.to_color32();
}

std::array<std::uint8_t, 4> Color32::to_straight() const {
  if (a == 0) return {0, 0, 0, 0};
  if (a == 255) return {r, g, b, 255};
  const auto un = [this](std::uint8_t c) {
    const unsigned v = (static_cast<unsigned>(c) * 255u + a / 2u) / a;
    // A channel above alpha would overflow the byte: 200 at alpha 100 gives 510, held to 255.
    return static_cast<std::uint8_t>(std::min(v, 255u));
  };
  return {un(r), un(g), un(b), a};
}

std::uint32_t to_straight_packed(Color32 c) {
  if (c.a == 0) return 0;
  const auto s = c.to_straight();
  return static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
         (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
}

Rgba Rgba::from_color32(Color32 c) {
  // The curve is applied to the premultiplied channels as they are, and alpha skips it; to_color32
  // mirrors both choices.
  return {srgb_to_linear(static_cast<float>(c.r) / 255.0f), srgb_to_linear(static_cast<float>(c.g) / 255.0f),
          srgb_to_linear(static_cast<float>(c.b) / 255.0f), static_cast<float>(c.a) / 255.0f};
}

Color32 Rgba::to_color32() const {
  const auto ch = [](float lin) { return clamp_u8(linear_to_srgb(lin) * 255.0f + 0.5f); };
  return {ch(r), ch(g), ch(b), clamp_u8(a * 255.0f + 0.5f)};
}

}  // namespace brimholt::gui
