/*
 * Converts the sidechain high-pass index to display text and back, with one table holding the
 * accepted spellings.
 */
#include "brimholt_bx4/src/lib/bx4_params.h"

#include <array>

#include "framework/plugin/value_text.h"

namespace brimholt::bx4 {

namespace {

struct HpfText {
  std::int32_t value;
  std::array<std::string_view, 4> accepted;
};

constexpr HpfText kHpfTexts[] = {
    {0, {"0", "off", "", ""}},
    {1, {"1", "60", "60hz", "60 hz"}},
    {2, {"2", "90", "90hz", "90 hz"}},
    {3, {"3", "130", "130hz", "130 hz"}},
};

}  // namespace

std::string sidechain_hpf_to_string(std::int32_t value) {
  switch (value) {
    case 1: return "60 Hz";
    case 2: return "90 Hz";
    case 3: return "130 Hz";
    // Values outside 1 to 3 read as Off, so -1 comes back from its text as 0.
    default: return "Off";
  }
}

// Ignores case and outer spaces: " 90 HZ " and "2" both give 2, while "75" gives no value.
std::optional<std::int32_t> sidechain_hpf_from_string(std::string_view text) {
  const std::string_view t = plugin::trim(text);
  if (t.empty()) return std::nullopt;
  for (const HpfText& row : kHpfTexts)
    for (std::string_view accepted : row.accepted)
      if (!accepted.empty() && plugin::equal_ascii_nocase(t, accepted)) return row.value;
  return std::nullopt;
}

}  // namespace brimholt::bx4
