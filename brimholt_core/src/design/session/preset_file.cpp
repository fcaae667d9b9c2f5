#include "brimholt_core/src/design/session/preset_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

#include "brimholt_core/src/design/session/preset_name.h"
#include "framework/plugin/atomic_file.h"
#include "framework/plugin/json.h"
#include "framework/plugin/log.h"
#include "framework/plugin/utf8.h"

namespace brimholt::core {

namespace fs = std::filesystem;

namespace {

std::optional<Preset> fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

std::optional<Preset> from_parts(const plugin::json::Value& product, const plugin::json::Value& state,
                                 std::string* error) {
  if (!product.is_string()) return fail(error, "\"product\" is not a string");
  std::string why;
  auto s = plugin::state_from_value(state, &why);
  if (!s) return fail(error, "\"state\": " + why);
  return Preset{product.text, std::move(*s)};
}

bool read_whole_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

}  // namespace

std::optional<Preset> read_preset(std::string_view bytes, std::string* error) {
  std::string why;
  const auto doc = plugin::json::parse(bytes, &why, plugin::json::kDefaultMaxDepth);
  if (!doc) return fail(error, why);
  if (doc->is_object()) {
    for (const char* key : {"product", "state"}) {
      const std::size_t n = doc->count(key);
      if (n != 1) return fail(error, std::string(n == 0 ? "missing \"" : "repeated \"") + key + "\"");
    }
    return from_parts(*doc->find("product"), *doc->find("state"), error);
  }
  if (doc->is_array()) {
    if (doc->array.size() != 2) return fail(error, "the array form must hold exactly a product and a state");
    return from_parts(doc->array[0], doc->array[1], error);
  }
  return fail(error, "a preset is a JSON object or array");
}

std::optional<std::string> render_preset(const Preset& preset, std::string* error) {
  for (const auto& [id, value] : preset.state.params) {
    if (const float* f = std::get_if<float>(&value); f && !std::isfinite(*f)) {
      if (error) *error = "parameter \"" + id + "\" is not a finite number";
      return std::nullopt;
    }
  }
  plugin::json::Writer w(/*pretty=*/true);
  w.begin_object();
  w.key("product").string(preset.product);
  w.key("state");
  plugin::write_state(w, preset.state);
  w.end_object();
  return w.take();
}

std::vector<PresetEntry> scan_presets(const fs::path& folder, std::string_view product_id) {
  std::vector<PresetEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    const std::string file_name = path_to_utf8(path.filename());
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || file_name.compare(dot + 1, std::string::npos, "json") != 0) continue;
    // Only plain files (links to them included): never block on a pipe or read a device.
    std::error_code type_ec;
    if (!fs::is_regular_file(path, type_ec)) continue;
    std::string bytes;
    if (!read_whole_file(path, bytes)) continue;
    std::string why;
    auto preset = read_preset(bytes, &why);
    if (!preset) {
      plugin::log_debug("Not listing preset file {}: {}", path_to_utf8(path), why);
      continue;
    }
    if (preset->product != product_id) continue;
    std::string name = plugin::utf8::make_valid(std::string_view(file_name).substr(0, dot));
    if (name.empty()) continue;  // ".json": no name to show or to save under
    entries.push_back({std::move(name), std::move(preset->state)});
  }
  sort_presets(entries);
  return entries;
}

void sort_presets(std::vector<PresetEntry>& entries) {
  // std::string compares its bytes as unsigned char.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PresetEntry& a, const PresetEntry& b) { return a.name < b.name; });
}

std::string path_to_utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path preset_file_path(const fs::path& folder, std::string_view name) {
  std::string file_name(name);
  file_name += ".json";
  return folder / utf8_path(file_name);
}

bool write_preset_file(const fs::path& folder, std::string_view name, std::string_view product_id,
                       const plugin::PluginState& state, std::string* reason) {
  auto fail_with = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  if (is_reserved_preset_name(name)) return fail_with(std::string(kReservedNameReason));

  std::string why;
  const auto text = render_preset(Preset{std::string(product_id), state}, &why);
  if (!text) return fail_with(why);

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail_with(ec.message());
  if (!fs::is_directory(folder, ec)) return fail_with(std::make_error_code(std::errc::not_a_directory).message());

  if (!plugin::write_file_atomically(preset_file_path(folder, name), *text, &why)) return fail_with(why);
  return true;
}

}  // namespace brimholt::core
