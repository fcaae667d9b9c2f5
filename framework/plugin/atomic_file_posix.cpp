#include "framework/plugin/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brimholt::plugin {

namespace {

bool fail(std::string* error, int code) {
  if (error) *error = std::generic_category().message(code);
  return false;
}

bool write_all(int fd, std::string_view bytes, int& code) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      code = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = detail::temporary_sibling(target, static_cast<std::uint64_t>(::getpid()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(error, errno);
  }
  if (fd < 0) return fail(error, EEXIST);

  int code = 0;
  bool ok = write_all(fd, bytes, code);
  if (ok && ::fsync(fd) != 0) ok = false, code = errno;
  if (::close(fd) != 0 && ok) ok = false, code = errno;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false, code = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(error, code);
  }

  // Make the rename itself durable; the data is already safe, so a failure here is not one.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace brimholt::plugin
