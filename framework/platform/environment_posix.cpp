#include "framework/platform/environment.h"

#include <cstdlib>

namespace brimholt::platform {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == 0) return std::nullopt;
  return std::filesystem::path(value);
}

bool windows_user_folders() { return false; }

}  // namespace brimholt::platform
