#include "brimholt_core/src/design/session/unicode_properties.h"

#include <algorithm>

namespace brimholt::core::unicode {

namespace {

bool in_ranges(std::span<const CodepointRange> ranges, char32_t c) {
  // First range whose last code point is not below c.
  const auto it =
      std::lower_bound(ranges.begin(), ranges.end(), c, [](const CodepointRange& r, char32_t x) { return r.last < x; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace

bool is_white_space(char32_t c) { return in_ranges(white_space_ranges(), c); }

bool is_alphanumeric(char32_t c) { return in_ranges(alphanumeric_ranges(), c); }

char32_t simple_uppercase(char32_t c) {
  const auto runs = uppercase_runs();
  const auto it =
      std::lower_bound(runs.begin(), runs.end(), c, [](const CaseRun& r, char32_t x) { return r.last < x; });
  if (it == runs.end() || it->first > c || (c - it->first) % it->stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + it->delta);
}

}  // namespace brimholt::core::unicode
