#include "framework/window/png_file.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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

  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return fail(error, "PNG not written: cannot create " + temp + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < encoded.size()) {
    const ssize_t n = ::write(fd, encoded.data() + done, encoded.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(error, "PNG not written: cannot write " + temp + ": " + reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file readable by its owner only; an image is no secret.
  ::fchmod(fd, 0644);
  const bool synced = ::fsync(fd) == 0;
  const std::string sync_reason = synced ? "" : std::strerror(errno);
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const std::string reason = synced ? std::strerror(errno) : sync_reason;
    ::unlink(temp.c_str());
    return fail(error, "PNG not written: cannot finish " + temp + ": " + reason);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail(error, "PNG not written: cannot rename to " + path + ": " + reason);
  }
  return true;
}

}  // namespace brimholt::window
