#include "framework/platform/environment.h"

#include <windows.h>

#include <string>

namespace brimholt::platform {

std::optional<std::filesystem::path> environment_path(const char* name) {
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n <= 1) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), n);
  if (written == 0 || written >= n) return std::nullopt;
  value.resize(written);
  return std::filesystem::path(value);
}

bool windows_user_folders() { return true; }

}  // namespace brimholt::platform
