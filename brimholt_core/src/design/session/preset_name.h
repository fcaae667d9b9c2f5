// How typed text becomes a preset name, and the name checks that saving needs.
// [any thread] Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimholt::core {

// Most characters (code points, not bytes) a preset name keeps.
inline constexpr std::size_t kPresetNameMaxChars = 80;

// Trims Unicode white space from both ends, then keeps, in order, only letters and numbers in
// the Unicode sense (Alphabetic, or general category Nd, Nl, No), spaces, hyphens and
// underscores, up to kPresetNameMaxChars of them. The result holds no path separator and no
// dot, so name + ".json" always names a file directly inside the preset folder. May be empty.
// Invalid UTF-8 bytes count as characters to drop.
std::string sanitize_preset_name(std::string_view typed);

// Whether a name is one of the device names that Windows reserves in every folder (CON, PRN,
// AUX, NUL, COM1-COM9, LPT1-LPT9, and COM/LPT with a superscript 1, 2 or 3), in any case and
// with any trailing spaces (Windows ignores those when it looks for a device name).
// Such a file cannot hold a preset there, so they are refused on every platform.
bool is_reserved_preset_name(std::string_view name);

// Name equality as the Windows file system compares file names: code point by code point after
// the simple upper-case mapping of the Basic Multilingual Plane ("Bass" matches "bass"; "ß" does
// not match "SS"). Byte equality is what case-sensitive file systems use.
bool preset_names_equal_ignoring_case(std::string_view a, std::string_view b);

// Whether existing preset files match names case-insensitively on this platform.
#ifdef _WIN32
inline constexpr bool kPresetNamesIgnoreCase = true;
#else
inline constexpr bool kPresetNamesIgnoreCase = false;
#endif

}  // namespace brimholt::core
