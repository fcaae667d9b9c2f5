// Build tool: turns the Unicode Character Database files into compact C++ range tables.
// usage: brimholt_unicode_tables <UnicodeData.txt> <PropList.txt> <DerivedCoreProperties.txt>
//                                <out.cpp>
// Writes one source file that defines, in namespace brimholt::core::unicode:
//   - white_space_ranges():    the White_Space property (PropList.txt);
//   - alphanumeric_ranges():   Alphabetic (DerivedCoreProperties.txt) together with the general
//                              categories Nd, Nl and No (UnicodeData.txt);
//   - uppercase_runs():        the simple upper-case mapping of UnicodeData.txt, as runs of code
//                              points with one stride and one offset.
// The declarations live in brimholt_core/src/design/session/unicode_properties.h. The output is
// rewritten only when its content changes, so rebuilds stay incremental.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/plugin/value_text.h"
#include "tools/write_if_changed.h"

namespace {

using brimholt::plugin::trim;
using brimholt::tools::write_if_changed;

using Range = std::pair<std::uint32_t, std::uint32_t>;  // first, last (inclusive)

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

bool parse_hex(const std::string& text, std::uint32_t& out) {
  if (text.empty() || text.size() > 6) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<std::uint32_t>(c - 'a' + 10);
    else
      return false;
  }
  if (v > 0x10FFFF) return false;
  out = v;
  return true;
}

// "0009..000D" or "0020".
bool parse_code_range(const std::string& text, Range& out) {
  const auto dots = text.find("..");
  if (dots == std::string::npos) {
    if (!parse_hex(text, out.first)) return false;
    out.second = out.first;
    return true;
  }
  return parse_hex(text.substr(0, dots), out.first) && parse_hex(text.substr(dots + 2), out.second) &&
         out.first <= out.second;
}

// Sorts and merges overlapping or adjacent ranges.
std::vector<Range> normalise(std::vector<Range> ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<Range> out;
  for (const Range& r : ranges) {
    if (!out.empty() && r.first <= out.back().second + 1) {
      if (r.second > out.back().second) out.back().second = r.second;
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// Lines "<range> ; <property> # comment" of a property file, for one property.
bool open_input(const std::string& path, std::ifstream& in) {
  in.open(path);
  if (!in) std::fprintf(stderr, "brimholt_unicode_tables: cannot read %s\n", path.c_str());
  return static_cast<bool>(in);
}

bool read_property(const std::string& path, const std::string& property, std::vector<Range>& out) {
  std::ifstream in;
  if (!open_input(path, in)) return false;
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (trim(line).empty()) continue;
    const auto fields = split(line, ';');
    if (fields.size() < 2) {
      std::fprintf(stderr, "brimholt_unicode_tables: %s:%d: malformed line\n", path.c_str(), line_no);
      return false;
    }
    if (trim(fields[1]) != property) continue;
    Range r;
    if (!parse_code_range(std::string(trim(fields[0])), r)) {
      std::fprintf(stderr, "brimholt_unicode_tables: %s:%d: bad code point range\n", path.c_str(), line_no);
      return false;
    }
    out.push_back(r);
  }
  return true;
}

struct UnicodeData {
  std::vector<Range> numbers;                        // Nd, Nl, No
  std::map<std::uint32_t, std::uint32_t> uppercase;  // simple upper-case mapping
};

// UnicodeData.txt: "code;name;category;...;uppercase;lowercase;titlecase". Large blocks are
// written as a pair of lines whose names end in ", First>" and ", Last>".
bool read_unicode_data(const std::string& path, UnicodeData& out) {
  std::ifstream in;
  if (!open_input(path, in)) return false;
  std::string line;
  int line_no = 0;
  std::uint32_t range_first = 0;
  bool in_range = false;
  while (std::getline(in, line)) {
    ++line_no;
    if (trim(line).empty()) continue;
    const auto f = split(line, ';');
    std::uint32_t cp = 0;
    if (f.size() < 15 || !parse_hex(f[0], cp)) {
      std::fprintf(stderr, "brimholt_unicode_tables: %s:%d: malformed line\n", path.c_str(), line_no);
      return false;
    }
    const std::string& name = f[1];
    const std::string& category = f[2];
    const bool first = name.size() > 8 && name.compare(name.size() - 8, 8, ", First>") == 0;
    const bool last = name.size() > 7 && name.compare(name.size() - 7, 7, ", Last>") == 0;
    if (first) {
      range_first = cp;
      in_range = true;
      continue;
    }
    Range r{cp, cp};
    if (last) {
      if (!in_range || range_first > cp) {
        std::fprintf(stderr, "brimholt_unicode_tables: %s:%d: range end without start\n", path.c_str(), line_no);
        return false;
      }
      r.first = range_first;
      in_range = false;
    }
    if (category == "Nd" || category == "Nl" || category == "No") out.numbers.push_back(r);
    std::uint32_t upper = 0;
    if (!f[12].empty()) {
      if (!parse_hex(f[12], upper)) {
        std::fprintf(stderr, "brimholt_unicode_tables: %s:%d: bad upper-case mapping\n", path.c_str(), line_no);
        return false;
      }
      if (upper != cp) out.uppercase.emplace(cp, upper);
    }
  }
  if (in_range) {
    std::fprintf(stderr, "brimholt_unicode_tables: %s: unterminated range\n", path.c_str());
    return false;
  }
  return true;
}

struct CaseRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t stride;  // 1: every code point of the run maps; 2: every other one
  std::int64_t delta;    // upper = code point + delta
};

// Groups the mapping into runs of equal offset where the mapped code points follow each other
// at a stride of 1 or 2 (Latin Extended-A and many others alternate upper and lower case).
std::vector<CaseRun> case_runs(const std::map<std::uint32_t, std::uint32_t>& mapping) {
  std::vector<CaseRun> runs;
  for (const auto& [cp, upper] : mapping) {
    const std::int64_t delta = static_cast<std::int64_t>(upper) - static_cast<std::int64_t>(cp);
    if (!runs.empty()) {
      CaseRun& r = runs.back();
      if (r.delta == delta) {
        if (r.first == r.last && (cp == r.last + 1 || cp == r.last + 2)) {
          r.stride = cp - r.last;
          r.last = cp;
          continue;
        }
        if (cp == r.last + r.stride) {
          r.last = cp;
          continue;
        }
      }
    }
    runs.push_back({cp, cp, 1, delta});
  }
  return runs;
}

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

void write_ranges(std::ostringstream& out, const char* name, const std::vector<Range>& ranges) {
  out << "const CodepointRange " << name << "[] = {\n";
  int column = 0;
  for (const Range& r : ranges) {
    if (column == 0) out << "   ";
    out << " {" << hex(r.first) << ", " << hex(r.second) << "},";
    if (++column == 4) {
      out << "\n";
      column = 0;
    }
  }
  if (column != 0) out << "\n";
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: brimholt_unicode_tables <UnicodeData.txt> <PropList.txt> "
                 "<DerivedCoreProperties.txt> <out.cpp>\n");
    return 2;
  }
  UnicodeData data;
  std::vector<Range> white_space;
  std::vector<Range> alphabetic;
  if (!read_unicode_data(argv[1], data) || !read_property(argv[2], "White_Space", white_space) ||
      !read_property(argv[3], "Alphabetic", alphabetic)) {
    return 1;
  }
  if (white_space.empty() || alphabetic.empty() || data.numbers.empty() || data.uppercase.empty()) {
    std::fprintf(stderr, "brimholt_unicode_tables: a property came out empty; wrong input files?\n");
    return 1;
  }
  std::vector<Range> alphanumeric = alphabetic;
  alphanumeric.insert(alphanumeric.end(), data.numbers.begin(), data.numbers.end());
  white_space = normalise(std::move(white_space));
  alphanumeric = normalise(std::move(alphanumeric));
  const std::vector<CaseRun> runs = case_runs(data.uppercase);

  std::ostringstream out;
  out << "// Generated by brimholt_unicode_tables from the Unicode Character Database; do not edit.\n"
      << "#include \"brimholt_core/src/design/session/unicode_properties.h\"\n\n"
      << "namespace brimholt::core::unicode {\n\nnamespace {\n\n";
  write_ranges(out, "kWhiteSpace", white_space);
  write_ranges(out, "kAlphanumeric", alphanumeric);
  out << "const CaseRun kUppercase[] = {\n";
  for (const CaseRun& r : runs) {
    out << "    {" << hex(r.first) << ", " << hex(r.last) << ", " << r.stride << ", " << r.delta << "},\n";
  }
  out << "};\n\n}  // namespace\n\n"
      << "std::span<const CodepointRange> white_space_ranges() { return kWhiteSpace; }\n"
      << "std::span<const CodepointRange> alphanumeric_ranges() { return kAlphanumeric; }\n"
      << "std::span<const CaseRun> uppercase_runs() { return kUppercase; }\n\n"
      << "}  // namespace brimholt::core::unicode\n";

  if (!write_if_changed(argv[4], out.str())) {
    std::fprintf(stderr, "brimholt_unicode_tables: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
