#include "framework/vst3/text.h"

#include "framework/plugin/utf8.h"

namespace brimholt::vst3 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

}  // namespace

void copy_to_utf16(std::string_view utf8, char16_t* out, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t used = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t length = plugin::utf8::decode(utf8, i, cp);
    if (cp >= 0x10000) {
      if (used + 2 >= capacity) break;
      const char32_t v = cp - 0x10000;
      out[used++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[used++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      if (used + 1 >= capacity) break;
      out[used++] = static_cast<char16_t>(cp);
    }
    i += length == 0 ? 1 : length;
  }
  out[used] = u'\0';
}

void copy_to_char8(std::string_view utf8, char* out, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t used = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t length = plugin::utf8::decode(utf8, i, cp);
    const char* bytes = length == 0 ? kReplacementUtf8 : utf8.data() + i;
    const std::size_t count = length == 0 ? 3 : length;
    if (used + count >= capacity) break;
    for (std::size_t k = 0; k < count; ++k) out[used++] = bytes[k];
    i += length == 0 ? 1 : length;
  }
  out[used] = '\0';
}

std::string to_utf8(const char16_t* text, std::size_t max_units) {
  std::string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < max_units && text[i] != u'\0'; ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < max_units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      plugin::utf8::append(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      plugin::utf8::append(out, kReplacement);
    } else {
      plugin::utf8::append(out, u);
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
