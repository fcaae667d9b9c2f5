// The few Unicode character properties that preset names need: White_Space, "alphanumeric"
// (Alphabetic, or general category Nd, Nl or No) and the simple upper-case mapping.
// [any thread] Pure functions over constant tables.
//
// The tables are generated at build time from the Unicode Character Database files of the
// system's unicode-data package (tools/unicode_tables.cpp); none is typed in by hand.
#pragma once

#include <cstdint>
#include <span>

namespace brimholt::core::unicode {

// Inclusive range of code points.
struct CodepointRange {
  char32_t first;
  char32_t last;
};

// Code points first, first + stride, ... up to last map to code point + delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  std::uint32_t stride;  // 1 or 2
  std::int32_t delta;
};

// Generated tables, sorted and non-overlapping.
std::span<const CodepointRange> white_space_ranges();
std::span<const CodepointRange> alphanumeric_ranges();
std::span<const CaseRun> uppercase_runs();

bool is_white_space(char32_t c);
// Alphabetic, or a number (decimal digit, letter number, other number).
bool is_alphanumeric(char32_t c);
// The simple (one-to-one) upper-case mapping; the code point itself when it has none.
char32_t simple_uppercase(char32_t c);

}  // namespace brimholt::core::unicode
