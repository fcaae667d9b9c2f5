#include "framework/platform/dynamic_library.h"

#include <windows.h>

#include "framework/platform/windows_text.h"

namespace brimholt::platform {

void* open_library(const std::string& path, std::string* error) {
  // Full paths load the file itself and its dependencies from its own folder first, as
  // hosts load plug-ins; bare names go through the normal search.
  std::wstring wide = utf8_to_wide(path);
  for (auto& c : wide) {
    if (c == L'/') c = L'\\';
  }
  const bool has_folder = wide.find(L'\\') != std::wstring::npos;
  if (has_folder) {
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
      std::wstring full(n, L'\0');
      const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
      if (written > 0 && written < n) {
        full.resize(written);
        wide = std::move(full);
      }
    }
  }
  HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, has_folder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  if (!module && error) *error = last_error_text();
  return reinterpret_cast<void*>(module);
}

void* library_symbol(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_library(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace brimholt::platform
