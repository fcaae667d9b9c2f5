// UTF-8 decoding and encoding of single code points, shared by the JSON writer and the
// text handling of editors. [any thread] Pure functions; no allocation except append/valid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brimholt::plugin::utf8 {

// Decodes one sequence starting at text[pos] (pos < text.size()). Returns its length in bytes
// and sets cp, or returns 0 for an invalid, overlong, surrogate or truncated sequence (cp is
// then U+FFFD; callers skip one byte).
std::size_t decode(std::string_view text, std::size_t pos, char32_t& cp);

// Appends the encoding of a code point (at most U+10FFFF, not a surrogate).
void append(std::string& out, char32_t cp);

// The text with every invalid sequence replaced by U+FFFD.
std::string make_valid(std::string_view bytes);

}  // namespace brimholt::plugin::utf8
