// Writes RGBA8 images to PNG files, whole or not at all. [any thread except audio]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brimholt::window {

// rgba: width * height * 4 bytes, top row first. False with an error text on failure; an
// existing file at path is then left as it was.
bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               std::string* error);

}  // namespace brimholt::window
