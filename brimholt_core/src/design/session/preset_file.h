// Preset files: one named sound of one product as JSON, {"product": id, "state": PluginState},
// in the product's preset folder. Reading, listing and writing. [gui thread] Blocks on the
// file system; allocates.
//
// A file is listed when its name ends in ".json" (case-sensitive), it holds exactly one JSON
// value (the object form above, or the array form [id, state]) and its product is the
// listing product. Writing renders pretty JSON and replaces the file whole or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugin/state.h"

namespace brimholt::core {

struct Preset {
  std::string product;
  plugin::PluginState state;
};

// One listed preset file, in memory.
struct PresetEntry {
  std::string name;  // the file name without its last extension, invalid UTF-8 as U+FFFD
  plugin::PluginState state;
};

// Sorts a listing by name, bytes compared as unsigned (upper case before lower case, a prefix
// before its extensions); stable.
void sort_presets(std::vector<PresetEntry>& entries);

// Reason text of a refused device name; the caller shows "Preset not saved: " before it.
inline constexpr std::string_view kReservedNameReason = "reserved name";

// Parses a preset file's bytes: exactly one JSON value (whitespace may follow), nested at most
// 128 levels; an object with "product" (string) and "state" exactly once each and any other
// members ignored, or an array of exactly [product, state]. The state is read with the
// framework's PluginState reader. On failure returns nullopt and a reason in error.
std::optional<Preset> read_preset(std::string_view bytes, std::string* error = nullptr);

// The pretty JSON text of a preset: "product" then "state", two-space indentation, no line
// break after the last brace. Fails (nullopt and a reason) when the state holds a parameter
// value that JSON cannot carry (a non-finite number), since such a file would not read back.
std::optional<std::string> render_preset(const Preset& preset, std::string* error = nullptr);

// Lists the folder's presets of this product, sorted by name (bytes compared as unsigned; the
// sort is stable). Never fails: a missing or unreadable folder gives an empty list, and an
// unreadable, invalid or foreign file is left out. Only regular files are read.
std::vector<PresetEntry> scan_presets(const std::filesystem::path& folder, std::string_view product_id);

// Writes folder/<name>.json (name non-empty, as sanitize_preset_name makes it), creating the
// folder and its parents first. The file is written to a temporary file and renamed over the
// target, so a failed save leaves an existing preset intact. A Windows device name is refused
// with kReservedNameReason. Returns false and the reason (the renderer's or the operating
// system's text) on failure.
bool write_preset_file(const std::filesystem::path& folder, std::string_view name, std::string_view product_id,
                       const plugin::PluginState& state, std::string* reason = nullptr);

// A path as UTF-8 text (for names and log lines), without the narrow code page of Windows.
std::string path_to_utf8(const std::filesystem::path& path);

// The file a preset name is stored in.
std::filesystem::path preset_file_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace brimholt::core
