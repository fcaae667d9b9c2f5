// The process environment as the system holds it. [any thread]
#pragma once

#include <filesystem>
#include <optional>

namespace brimholt::platform {

// A variable naming a folder, as a path; nullopt when unset or empty. On Windows the wide
// form is read, so names outside the ANSI code page survive.
std::optional<std::filesystem::path> environment_path(const char* name);

// True where the Windows conventions for user folders apply (%APPDATA% and nothing else).
bool windows_user_folders();

}  // namespace brimholt::platform
