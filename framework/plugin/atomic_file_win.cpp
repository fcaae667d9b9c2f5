#include "framework/plugin/atomic_file.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "framework/platform/windows_text.h"

namespace brimholt::plugin {

namespace {

bool fail(std::string* error, DWORD code) {
  if (error) *error = platform::error_text(code);
  return false;
}

bool write_all(HANDLE file, std::string_view bytes, DWORD& code) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      code = GetLastError();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  std::filesystem::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = detail::temporary_sibling(target, GetCurrentProcessId());
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return fail(error, GetLastError());
  }
  if (file == INVALID_HANDLE_VALUE) return fail(error, ERROR_FILE_EXISTS);

  DWORD code = 0;
  bool ok = write_all(file, bytes, code);
  if (ok && !FlushFileBuffers(file)) ok = false, code = GetLastError();
  if (!CloseHandle(file) && ok) ok = false, code = GetLastError();
  // Replaces an existing target in one step; the write-through flag returns only once the
  // move is on the disk.
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false, code = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    return fail(error, code);
  }
  return true;
}

}  // namespace brimholt::plugin
