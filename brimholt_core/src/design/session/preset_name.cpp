#include "brimholt_core/src/design/session/preset_name.h"

#include <array>
#include <vector>

#include "brimholt_core/src/design/session/unicode_properties.h"
#include "framework/plugin/utf8.h"

namespace brimholt::core {

namespace {

// The text as code points; an invalid byte becomes U+FFFD, which no rule keeps.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t len = plugin::utf8::decode(text, i, c);
    out.push_back(c);
    i += len == 0 ? 1 : len;
  }
  return out;
}

bool keep_in_name(char32_t c) { return c == U' ' || c == U'-' || c == U'_' || unicode::is_alphanumeric(c); }

char32_t ascii_upper(char32_t c) { return (c >= U'a' && c <= U'z') ? c - (U'a' - U'A') : c; }

// Windows compares names through an upper-case table of UTF-16 code units; code points above
// the Basic Multilingual Plane are compared as they are.
char32_t file_system_upper(char32_t c) { return c <= 0xFFFF ? unicode::simple_uppercase(c) : c; }

}  // namespace

std::string sanitize_preset_name(std::string_view typed) {
  const std::vector<char32_t> chars = code_points(typed);
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && unicode::is_white_space(chars[begin])) ++begin;
  while (end > begin && unicode::is_white_space(chars[end - 1])) --end;

  std::string name;
  std::size_t kept = 0;
  for (std::size_t i = begin; i < end && kept < kPresetNameMaxChars; ++i) {
    if (!keep_in_name(chars[i])) continue;
    plugin::utf8::append(name, chars[i]);
    ++kept;
  }
  return name;
}

bool is_reserved_preset_name(std::string_view name) {
  std::vector<char32_t> chars = code_points(name);
  while (!chars.empty() && chars.back() == U' ') chars.pop_back();
  for (char32_t& c : chars) c = ascii_upper(c);

  static constexpr std::array<std::u32string_view, 4> kDevices = {U"CON", U"PRN", U"AUX", U"NUL"};
  const std::u32string_view n(chars.data(), chars.size());
  for (const auto d : kDevices)
    if (n == d) return true;
  if (n.size() == 4 && (n.starts_with(U"COM") || n.starts_with(U"LPT"))) {
    const char32_t digit = n[3];
    return (digit >= U'1' && digit <= U'9') || digit == U'\u00B9' || digit == U'\u00B2' || digit == U'\u00B3';
  }
  return false;
}

bool preset_names_equal_ignoring_case(std::string_view a, std::string_view b) {
  const std::vector<char32_t> ca = code_points(a);
  const std::vector<char32_t> cb = code_points(b);
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i)
    if (file_system_upper(ca[i]) != file_system_upper(cb[i])) return false;
  return true;
}

}  // namespace brimholt::core
