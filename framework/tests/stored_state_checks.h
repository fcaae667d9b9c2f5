// What a product shows hosts and what stored sessions hold, for the tests that check both
// against files an earlier build wrote: any change to either is caught bit for bit.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/plugin/json.h"
#include "framework/plugin/params.h"

namespace brimholt::testing {

// The parameter list as JSON text, one entry per line: its index, id, host id, group, name,
// kind, unit, step count and default, and the value texts at a few normalised positions
// with what each text parses back to.
inline std::string param_listing(const plugin::ParamMap& map) {
  static constexpr const char* kKinds[] = {"float", "int", "bool", "enum"};
  static constexpr float kPositions[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f};
  std::string out = "[\n";
  for (std::size_t i = 0; i < map.size(); ++i) {
    plugin::json::Writer w;
    const plugin::ParamEntry& e = map.entry(i);
    const plugin::Param& p = *e.param;
    w.begin_object();
    w.key("index").u64(i).key("id").string(e.id).key("host_id").u64(map.host_id(i));
    w.key("group").string(e.group).key("name").string(p.name());
    w.key("kind").string(kKinds[static_cast<int>(p.kind())]).key("unit").string(p.unit());
    w.key("steps").i64(p.step_count());
    w.key("default_normalized").f32(p.default_normalized_value()).key("default_plain").f32(p.default_plain_value());
    w.key("texts").begin_array();
    for (const float n : kPositions) {
      const std::string text = p.normalized_value_to_string(n, true);
      w.begin_array().f32(n).f32(p.preview_plain(n)).string(text);
      if (const auto back = p.string_to_normalized_value(text)) {
        w.f32(*back);
      } else {
        w.null();
      }
      w.end_array();
    }
    w.end_array();
    w.end_object();
    out += w.str();
    out += i + 1 < map.size() ? ",\n" : "\n";
  }
  return out + "]\n";
}

// The whole file as bytes; empty when it cannot be read.
inline std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace brimholt::testing
