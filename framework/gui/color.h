// Colours of the GUI layer. `Color32` is premultiplied RGBA8 exactly as the design system
// writes its colours: the packed 32-bit form has red in the lowest byte and alpha in the
// highest. The toolkit underneath blends straight alpha; the conversion happens in one place
// (`to_straight_packed`), where a colour is handed to a draw list. [any thread] Plain values.
#pragma once

#include <array>
#include <cstdint>

namespace brimholt::gui {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // Opaque colour.
  static constexpr Color32 from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // Channels that are already premultiplied.
  static constexpr Color32 from_rgba_premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  // Straight (unmultiplied) channels: red, green and blue are multiplied by a / 255 and
  // rounded, in the same gamma space the renderer blends in, so the colour converts back
  // to the same straight channels.
  static Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  static constexpr Color32 from_gray(std::uint8_t v) { return {v, v, v, 255}; }
  // The packed form: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
  static constexpr Color32 from_packed(std::uint32_t p) {
    return {static_cast<std::uint8_t>(p & 0xFFu), static_cast<std::uint8_t>((p >> 8) & 0xFFu),
            static_cast<std::uint8_t>((p >> 16) & 0xFFu), static_cast<std::uint8_t>(p >> 24)};
  }

  constexpr std::uint32_t to_packed() const {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
  }
  constexpr std::array<std::uint8_t, 4> to_array() const { return {r, g, b, a}; }

  // Nothing is drawn in a colour whose alpha is 0 (a premultiplied colour with alpha 0 and
  // non-zero channels would be additive, which the renderer cannot show).
  constexpr bool is_invisible() const { return a == 0; }
  // All four channels are 0.
  constexpr bool is_fully_zero() const { return r == 0 && g == 0 && b == 0 && a == 0; }

  // Every channel, alpha included, becomes the integer part of clamp(c * factor + 0.5, 0,
  // 255) in single precision: a darker, translucent version of the colour.
  Color32 scaled(float factor) const;
  // The colour converted to linear premultiplied RGBA, all four components multiplied by
  // `factor`, converted back ("faded to factor").
  Color32 linear_multiply(float factor) const;

  // The straight (unmultiplied) channels.
  std::array<std::uint8_t, 4> to_straight() const;

  constexpr bool operator==(const Color32&) const = default;

  static const Color32 TRANSPARENT;
  static const Color32 BLACK;
  static const Color32 WHITE;
};

inline constexpr Color32 Color32::TRANSPARENT{0, 0, 0, 0};
inline constexpr Color32 Color32::BLACK{0, 0, 0, 255};
inline constexpr Color32 Color32::WHITE{255, 255, 255, 255};

// The straight-alpha packed colour the toolkit's draw lists take (red in the lowest byte):
// the single conversion point from our premultiplied colours. Alpha 0 gives 0.
std::uint32_t to_straight_packed(Color32 c);

// Linear-light premultiplied RGBA in floats (0..1), for blending and fading maths.
struct Rgba {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  static Rgba from_color32(Color32 c);
  Color32 to_color32() const;
};

// A line: width in points and colour. Invisible when the width is 0 or below or the
// colour's alpha is 0.
struct Stroke {
  float width = 0.0f;
  Color32 color;

  constexpr Stroke() = default;
  constexpr Stroke(float w, Color32 c) : width(w), color(c) {}
  static constexpr Stroke none() { return {}; }
  constexpr bool is_visible() const { return width > 0.0f && !color.is_invisible(); }
  constexpr bool operator==(const Stroke&) const = default;
};

}  // namespace brimholt::gui
