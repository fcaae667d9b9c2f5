/*
 * Turns levels and numbers into display text through fmt, settling the non-finite cases before
 * digits are formatted.
 */
#include "brimholt_analysis/src/view/view_format.h"

#include <fmt/format.h>

#include <cmath>

namespace brimholt::analysis {

std::string format_level(float value, std::string_view unit) {
  // NaN has to go first: it fails the comparison below and would print as "nan".
  if (std::isnan(value)) return std::string(kNoValue);
  if (value <= -INFINITY) return fmt::format("{}{} {}", kMinusSign, kInfinitySign, unit);
  return fmt::format("{:.2f} {}", value, unit);
}

// NaN fails `> 0.0` too, so it joins zero and negatives at minus infinity; 0.5 gives -3.01.
float power_db(double power) { return power > 0.0 ? static_cast<float>(10.0 * std::log10(power)) : -INFINITY; }

float amplitude_db(double amplitude) {
  return amplitude > 0.0 ? static_cast<float>(20.0 * std::log10(amplitude)) : -INFINITY;
}

std::string fixed(double value, int decimals) { return fmt::format("{:.{}f}", value, decimals); }

std::string signed_fixed(double value, int decimals) { return fmt::format("{:+.{}f}", value, decimals); }

std::string shortest(float value) { return fmt::format("{}", value); }

}  // namespace brimholt::analysis
