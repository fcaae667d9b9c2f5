// Fuzz target: bytes as the text a user types into a host's parameter field, through every
// parameter's text-to-value (normalised and plain), then value-to-text of what it gave. A
// parsed value must lie inside the parameter's range, and the text made from it must parse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/testing/fuzz/product_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brimholt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const plugin::ParamMap& map = fuzz::shared_host(false).host->instance().params();
  for (std::size_t i = 0; i < map.size(); ++i) {
    const plugin::Param& p = *map.entry(i).param;
    const std::string& id = map.entry(i).id;
    if (const auto n = p.string_to_normalized_value(text)) {
      if (!(*n >= 0.0f && *n <= 1.0f)) fuzz::fail("normalised value out of range", id + ": " + std::to_string(*n));
      for (bool unit : {true, false}) {
        const std::string back = p.normalized_value_to_string(*n, unit);
        if (!p.string_to_normalized_value(back)) fuzz::fail("a value's own text does not parse", id + ": " + back);
      }
    }
    if (const auto plain = p.string_to_plain_value(text)) {
      const float lo = p.preview_plain(0.0f);
      const float hi = p.preview_plain(1.0f);
      if (!std::isfinite(*plain) || *plain < std::fmin(lo, hi) || *plain > std::fmax(lo, hi)) {
        fuzz::fail("plain value out of range", id + ": " + std::to_string(*plain));
      }
      for (bool unit : {true, false}) {
        const std::string back = p.plain_value_to_string(*plain, unit);
        if (!p.string_to_plain_value(back)) fuzz::fail("a value's own text does not parse", id + ": " + back);
      }
    }
  }
  return 0;
}
