/*
 * Turns the Suppress value into display text and typed text back into a value from 0 to 1.
 */
#include "brimholt_noise_suppressor/src/lib/noise_params.h"

#include <cmath>

#include <fmt/format.h>

#include "framework/plugin/value_text.h"

namespace brimholt::noise {

std::string format_suppress(float value) {
  if (value < 0.001f) return "Off";
  return fmt::format("{:.0f}%", value * 100.0f);
}

std::optional<float> parse_suppress(std::string_view text) {
  std::string_view t = plugin::trim(text);
  if (plugin::equal_ascii_nocase(t, "off")) return 0.0f;
  while (!t.empty() && t.back() == '%') t.remove_suffix(1);
  const std::optional<float> v = plugin::parse_float(plugin::trim(t));
  // The range test is negated so that NaN, which fails both comparisons, is refused as well.
  if (!v || !(*v >= 0.0f && *v <= 100.0f)) return std::nullopt;
  return *v / 100.0f;
}

}  // namespace brimholt::noise
