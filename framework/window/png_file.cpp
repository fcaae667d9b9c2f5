#include "framework/window/png_file.h"

#include <stb_image_write.h>

#include <string_view>

#include "framework/plugin/atomic_file.h"

namespace brimholt::window {

namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               std::string* error) {
  if (width <= 0 || height <= 0) return fail(error, "PNG not written: empty image");
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return fail(error, "PNG not written: pixel buffer does not match the image size");
  }
  std::vector<std::uint8_t> encoded;
  if (stbi_write_png_to_func(append_bytes, &encoded, width, height, 4, rgba.data(), width * 4) == 0 ||
      encoded.empty()) {
    return fail(error, "PNG not written: encoding failed");
  }

  std::string reason;
  const std::string_view bytes(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  if (!plugin::write_file_atomically(path, bytes, &reason))
    return fail(error, "PNG not written: " + path + ": " + reason);
  return true;
}

}  // namespace brimholt::window
