// Small text readers the parameters' value texts are built from; a product's own parse
// functions (a row's .parse) use them too. [any thread] Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brimholt::plugin {

// The text without leading and trailing ASCII white space (space, \t, \n, \r, \f, \v).
std::string_view trim(std::string_view text);

// The whole text as a decimal integer with an optional sign ("+3", "-12"); nothing else
// around it, no white space.
std::optional<std::int32_t> parse_int(std::string_view text);

// The whole text as a finite decimal number with an optional sign ("2.5", "+1e3").
std::optional<float> parse_float(std::string_view text);

// ASCII letters compared without case; every other byte exactly.
bool equal_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace brimholt::plugin
