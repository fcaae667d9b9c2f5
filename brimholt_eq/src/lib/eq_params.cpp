#include "brimholt_eq/src/lib/eq_params.h"

#include <algorithm>
#include <charconv>

namespace brimholt::eq {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kSpace);
  return s.substr(b, e - b + 1);
}

// A whole-text decimal integer with an optional sign.
std::optional<std::int32_t> parse_integer(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view band_type_name(std::int32_t type) noexcept {
  switch (std::clamp(type, 0, 5)) {
    case 0: return "Low Cut / High-pass";
    case 1: return "Low shelf";
    case 2: return "Bell";
    case 3: return "High shelf";
    case 4: return "High Cut / Low-pass";
    default: return "Notch";
  }
}

std::string format_cut_slope(std::int32_t value) {
  static constexpr int kDbPerOctave[] = {12, 24, 48};
  return std::to_string(kDbPerOctave[std::clamp(value, 0, 2)]) + " dB/oct";
}

std::optional<std::int32_t> parse_cut_slope(std::string_view text) {
  constexpr std::string_view kUnit = "dB/oct";
  const std::string_view trimmed = trim(text);
  std::string_view rest = trimmed;
  while (rest.size() >= kUnit.size() && rest.substr(rest.size() - kUnit.size()) == kUnit) {
    rest.remove_suffix(kUnit.size());
  }
  if (const auto db = parse_integer(trim(rest))) {
    if (*db == 12) return 0;
    if (*db == 24) return 1;
    if (*db == 48) return 2;
  }
  if (const auto v = parse_integer(trimmed); v && *v >= 0 && *v <= 2) return *v;
  return std::nullopt;
}

}  // namespace brimholt::eq
