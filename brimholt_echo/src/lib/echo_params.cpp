/*
 * Converts parameter values to and from text: percentages are scaled by 100 for display and scaled
 * back on parsing, and decimals builds formatters with a fixed digit count.
 */
#include "brimholt_echo/src/lib/echo_params.h"

#include <cmath>

#include <fmt/format.h>

#include "framework/plugin/value_text.h"

namespace brimholt::echo {

std::string format_percent(float value) { return fmt::format("{:.0f}%", value * 100.0f); }

std::optional<float> parse_percent(std::string_view text) {
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  const std::optional<float> v = plugin::parse_float(plugin::trim(text));
  if (!v) return std::nullopt;
  return *v / 100.0f;
}

// The lambda copies digits, so it stays valid after this call returns.
plugin::FloatParam::ToString EchoParams::decimals(int digits) {
  return [digits](float v) { return fmt::format("{:.{}f}", v, digits); };
}

}  // namespace brimholt::echo
