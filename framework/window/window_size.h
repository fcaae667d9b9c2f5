// Logical (points) and physical (pixels) window sizes: physical = logical * scale, each
// side at least 1 and at most kMaxWindowSidePixels. [any thread]
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/plugin/editor_state.h"

namespace brimholt::window {

inline constexpr std::uint32_t kMaxWindowSidePixels = 16384;

struct PhysicalSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  bool operator==(const PhysicalSize&) const = default;
};

inline std::uint32_t scaled_side(double side) {
  if (!(side >= 1.0)) return 1;  // also NaN
  return static_cast<std::uint32_t>(std::min(std::lround(side), static_cast<long>(kMaxWindowSidePixels)));
}

inline PhysicalSize physical_size(plugin::EditorSize logical, float scale) {
  return {scaled_side(static_cast<double>(logical.width) * static_cast<double>(scale)),
          scaled_side(static_cast<double>(logical.height) * static_cast<double>(scale))};
}

inline plugin::EditorSize logical_size(PhysicalSize physical, float scale) {
  return {scaled_side(static_cast<double>(physical.width) / static_cast<double>(scale)),
          scaled_side(static_cast<double>(physical.height) / static_cast<double>(scale))};
}

}  // namespace brimholt::window
