// Number texts of the loudness and true-peak readouts: one decimal, "—" (U+2014) while a
// value is not valid (NaN) and "−∞" (U+2212 U+221E) for an infinite value of either sign.
// Values are rounded to one decimal from the exact stored value, so -0.04 reads "-0.0".
// [any thread] Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace brimholt::core {

inline constexpr std::string_view kNoValueText = "\u2014";
inline constexpr std::string_view kInfiniteText = "\u2212\u221e";

// Finite values with their sign always written: "+0.3", "-1.2", "+0.0".
std::string format_loudness(float value);
// Finite values with a sign only when negative: "-23.4", "0.3".
std::string format_loudness_plain(float value);
// The header readout's loudness text: the same as format_loudness_plain.
inline std::string format_lufs(float value) { return format_loudness_plain(value); }
// format_loudness_plain followed by " LUFS" for a finite value: "-23.4 LUFS", "—", "−∞".
std::string format_loudness_lufs(float value);

}  // namespace brimholt::core
