/*
 * Formats values; testing the rounded text also catches -0.004, which prints as "-0.00".
 */
#include "brimholt_pulse/src/lib/pulse_params.h"

#include <fmt/format.h>

namespace brimholt::pulse {

std::string format_two_decimals(float value) {
  std::string text = fmt::format("{:.2f}", value);
  if (text == "-0.00") text = "0.00";
  return text;
}

}  // namespace brimholt::pulse
