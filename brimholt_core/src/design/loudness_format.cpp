// The loudness number texts.
#include "brimholt_core/src/design/loudness_format.h"

#include <cmath>

#include <fmt/format.h>

namespace brimholt::core {

namespace {

// Turns a reading into display text, settling NaN and the infinities before fmt sees them; the
// public functions differ only in the forced sign and the unit.
std::string format_one_decimal(float value, bool force_sign) {
  if (std::isnan(value)) return std::string(kNoValueText);
  if (std::isinf(value)) return std::string(kInfiniteText);
  return force_sign ? fmt::format("{:+.1f}", value) : fmt::format("{:.1f}", value);
}

}  // namespace

std::string format_loudness(float value) { return format_one_decimal(value, true); }

std::string format_loudness_plain(float value) { return format_one_decimal(value, false); }

std::string format_loudness_lufs(float value) {
  std::string text = format_loudness_plain(value);
  // The unit is left off the dash and infinity texts, which stand alone.
  if (std::isfinite(value)) text += " LUFS";
  return text;
}

}  // namespace brimholt::core
