/*
 * Converts the mix between its linear value and percent text, and logs preset fields that are not
 * recognized.
 */
#include "brimholt_whack/src/lib/whack_params.h"

#include <fmt/format.h>

#include "framework/plugin/log.h"
#include "framework/plugin/value_text.h"

namespace brimholt::whack {

std::string format_mix(float value) { return fmt::format("{:.0f}%", value * 100.0f); }

// The sign is optional and the number is always a percentage: "150 %" gives 1.5, "1" gives 0.01.
// No range is applied here.
std::optional<float> parse_mix(std::string_view text) {
  text = plugin::trim(text);
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  const std::optional<float> v = plugin::parse_float(plugin::trim(text));
  if (!v) return std::nullopt;
  return *v / 100.0f;
}

void WhackParams::report_unknown_field(std::string_view key) const {
  plugin::log_trace("Unknown serialized field name: {} (this may not be accurate when using nested param structs)",
                    key);
}

}  // namespace brimholt::whack
