// The number formats of the measurement displays, in one place for every display and for
// the analyser's own panels: levels with their unit, fixed and signed fixed-point numbers,
// the shortest text that reads back as the same float, and the typographic minus and
// infinity signs the displays print. [any thread]
#pragma once

#include <string>
#include <string_view>

namespace brimholt::analysis {

// U+2212 MINUS SIGN and U+221E INFINITY, as UTF-8.
inline constexpr std::string_view kMinusSign = "\xE2\x88\x92";
inline constexpr std::string_view kInfinitySign = "\xE2\x88\x9E";
// U+2014 EM DASH: the text of a value that is not there.
inline constexpr std::string_view kNoValue = "\xE2\x80\x94";

// "{:.2} {unit}"; NaN gives the dash alone, minus infinity "-inf unit" with the typographic
// signs. Finite numbers carry the ordinary hyphen-minus ("-0.00 dB").
std::string format_level(float value, std::string_view unit);

// Levels of a power (10 log10) and of an amplitude (20 log10); a value that is not above 0,
// NaN included, is minus infinity.
float power_db(double power);
float amplitude_db(double amplitude);

// The level text of a linear amplitude: format_level of its dB ("-3.01 dBFS"); 0, negative
// and NaN read minus infinity.
inline std::string linear_level_text(float value, std::string_view unit) {
  return format_level(amplitude_db(static_cast<double>(value)), unit);
}

// Fixed point with `decimals` digits after the point ("{:.N}"); 0 decimals print no point.
std::string fixed(double value, int decimals);
// The same with the sign always written ("{:+.N}").
std::string signed_fixed(double value, int decimals);
inline std::string fixed(float value, int decimals) { return fixed(static_cast<double>(value), decimals); }
inline std::string signed_fixed(float value, int decimals) {
  return signed_fixed(static_cast<double>(value), decimals);
}
// The shortest text that reads back as the same float ("{}": "20", "1.25").
std::string shortest(float value);

}  // namespace brimholt::analysis
