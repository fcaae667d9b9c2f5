// Text for the fixed-size string fields of the VST3 interface: UTF-8 <-> UTF-16 and
// truncating copies that never split a code point. [any thread] The copy functions do not
// allocate; invalid UTF-8 becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimholt::vst3 {

// Copies UTF-8 text into a UTF-16 field of `capacity` units (terminator included).
void copy_to_utf16(std::string_view utf8, char16_t* out, std::size_t capacity);

// Copies UTF-8 text into an 8-bit field of `capacity` bytes (terminator included).
void copy_to_char8(std::string_view utf8, char* out, std::size_t capacity);

// The same for a field of known size, 8-bit or UTF-16.
template <std::size_t N>
void copy_text(std::string_view utf8, char (&field)[N]) {
  copy_to_char8(utf8, field, N);
}
template <std::size_t N>
void copy_text(std::string_view utf8, char16_t (&field)[N]) {
  copy_to_utf16(utf8, field, N);
}

// UTF-16 text up to its terminator or max_units, as UTF-8. Unpaired surrogates become
// U+FFFD. Allocates.
std::string to_utf8(const char16_t* text, std::size_t max_units);

// 8-bit text up to its terminator or max_bytes.
std::string_view char8_view(const char* text, std::size_t max_bytes);

}  // namespace brimholt::vst3
