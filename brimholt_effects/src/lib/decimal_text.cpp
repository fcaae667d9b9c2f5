// One-decimal number texts.
#include "brimholt_effects/src/lib/decimal_text.h"

#include <cstdio>

namespace brimholt::effects {

std::string one_decimal(float value) {
  // The longest float printed with one decimal ("-340282346638528859811704183484516925440.0")
  // fits the buffer.
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace brimholt::effects
