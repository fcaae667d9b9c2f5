// Reads a PNG back for render tests: size, pixels, and a few questions about them.
#pragma once

#include <stb_image.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace brimholt::window::testing {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static PngImage load(const std::string& path) {
    PngImage image;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (data == nullptr) return {};
    image.rgba.assign(data, data + static_cast<std::size_t>(image.width) * image.height * 4);
    stbi_image_free(data);
    return image;
  }

  std::array<int, 3> rgb(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // Whether a pixel is within a few steps of a colour (the rasteriser may round).
  bool near(int x, int y, std::array<int, 3> want, int tolerance = 3) const {
    const auto have = rgb(x, y);
    for (int c = 0; c < 3; ++c) {
      if (std::abs(have[c] - want[c]) > tolerance) return false;
    }
    return true;
  }
  std::size_t distinct_colours() const {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      colours.insert(rgba[i] | (rgba[i + 1] << 8) | (rgba[i + 2] << 16));
    }
    return colours.size();
  }
  // Pixels brighter than `level` in every channel inside a rectangle.
  int bright_pixels(int x0, int y0, int x1, int y1, int level = 200) const {
    int count = 0;
    for (int y = y0; y < y1 && y < height; ++y) {
      for (int x = x0; x < x1 && x < width; ++x) {
        const auto p = rgb(x, y);
        if (p[0] > level && p[1] > level && p[2] > level) ++count;
      }
    }
    return count;
  }
};

}  // namespace brimholt::window::testing
