#include "framework/vst3/text.h"

#include <cstdint>

namespace brimholt::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed input yields U+FFFD and
// consumes one byte.
char32_t decode_utf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return cp;
}

// Writes the UTF-8 form of cp into out (room for 4 bytes); returns its length.
std::size_t encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, encode_utf8(cp, bytes));
}

}  // namespace

void copy_to_utf16(std::string_view utf8, char16_t* out, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = decode_utf8(utf8, i);
    if (cp >= 0x10000) {
      if (used + 2 >= capacity) break;
      const char32_t v = cp - 0x10000;
      out[used++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[used++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      if (used + 1 >= capacity) break;
      out[used++] = static_cast<char16_t>(cp);
    }
  }
  out[used] = u'\0';
}

void copy_to_char8(std::string_view utf8, char* out, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char bytes[4];
    const std::size_t length = encode_utf8(decode_utf8(utf8, i), bytes);
    if (used + length >= capacity) break;
    for (std::size_t k = 0; k < length; ++k) out[used++] = bytes[k];
  }
  out[used] = '\0';
}

std::string to_utf8(const char16_t* text, std::size_t max_units) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < max_units && text[i] != u'\0'; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < max_units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string_view char8_view(const char* text, std::size_t max_bytes) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (n < max_bytes && text[n] != '\0') ++n;
  return {text, n};
}

}  // namespace brimholt::vst3
