/*
 * Converts band values to the text people read, and cut slope text back to a value. The two
 * formatters clamp before they look anything up, so an out-of-range value still gives text, while
 * the parser returns nullopt for what it can't match.
 */
#include "brimholt_eq/src/lib/eq_params.h"

#include <algorithm>

#include "framework/plugin/value_text.h"

namespace brimholt::eq {

std::string_view band_type_name(std::int32_t type) noexcept {
  switch (static_cast<BandType>(std::clamp(type, 0, static_cast<std::int32_t>(BandType::Notch)))) {
    case BandType::LowCut: return "Low Cut / High-pass";
    case BandType::LowShelf: return "Low shelf";
    case BandType::Bell: return "Bell";
    case BandType::HighShelf: return "High shelf";
    case BandType::HighCut: return "High Cut / Low-pass";
    case BandType::Notch: break;
  }
  return "Notch";
}

std::string format_cut_slope(std::int32_t value) {
  static constexpr int kDbPerOctave[] = {12, 24, 48};
  return std::to_string(kDbPerOctave[std::clamp(value, 0, 2)]) + " dB/oct";
}

std::optional<std::int32_t> parse_cut_slope(std::string_view text) {
  constexpr std::string_view kUnit = "dB/oct";
  const std::string_view trimmed = plugin::trim(text);
  std::string_view rest = trimmed;
  // Strips the unit as often as it repeats, then the inner trim drops the gap before it: "24
  // dB/oct" leaves "24 ", read as 24.
  while (rest.size() >= kUnit.size() && rest.substr(rest.size() - kUnit.size()) == kUnit) {
    rest.remove_suffix(kUnit.size());
  }
  if (const auto db = plugin::parse_int(plugin::trim(rest))) {
    if (*db == 12) return 0;
    if (*db == 24) return 1;
    if (*db == 48) return 2;
  }
  if (const auto v = plugin::parse_int(trimmed); v && *v >= 0 && *v <= 2) return *v;
  return std::nullopt;
}

}  // namespace brimholt::eq
