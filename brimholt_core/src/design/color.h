// Colours of the design system: four 8-bit channels, red, green, blue, alpha, with a packed
// 32-bit form that holds red in the lowest byte and alpha in the highest.
// [any thread] Plain values.
#pragma once

#include <cstdint>

namespace brimholt::core {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  static constexpr Color rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) noexcept {
    return {red, green, blue, 255};
  }
  static constexpr Color from_packed(std::uint32_t packed) noexcept {
    return {static_cast<std::uint8_t>(packed & 0xffu), static_cast<std::uint8_t>((packed >> 8) & 0xffu),
            static_cast<std::uint8_t>((packed >> 16) & 0xffu), static_cast<std::uint8_t>(packed >> 24)};
  }
  constexpr std::uint32_t packed() const noexcept {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
  }

  friend constexpr bool operator==(Color, Color) noexcept = default;
};

}  // namespace brimholt::core
