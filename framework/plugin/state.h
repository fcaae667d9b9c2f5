// The complete plug-in state: every parameter value by id plus the persisted fields.
// Hosts store it in their sessions (as JSON text), presets embed it, the sound session
// compares and restores it. [any thread except audio] Allocates.
//
// JSON form, keys in this order:
//   {"version": "0.6.1",
//    "params": {"<id>": {"f32": 1.5} | {"i32": 3} | {"bool": true} | {"string": "<enum id>"}, ...},
//    "fields": {"editor-state": "<that field's own JSON text>", ...}}
// "params" and "fields" are written in ascending byte order of their keys. Floats are
// written in their shortest exact form, so they read back bit for bit (-0.0 included).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/plugin/json.h"
#include "framework/plugin/params.h"

namespace brimholt::plugin {

// One stored parameter value; the alternative names the JSON tag.
using ParamValue = std::variant<float, std::int32_t, bool, std::string>;

// Bitwise equality: floats compare by bit pattern (0.0 != -0.0, a NaN equals itself).
bool param_values_identical(const ParamValue& a, const ParamValue& b);

struct PluginState {
  std::string version;
  std::map<std::string, ParamValue> params;
  FieldMap fields;

  // Bitwise equality of everything, version included.
  bool identical(const PluginState& other) const;
};

// JSON text of a state (compact, or pretty with two-space indentation).
std::string state_to_json(const PluginState& state, bool pretty = false);
void write_state(json::Writer& w, const PluginState& state);

// Reads a state from JSON text or from a parsed value. The shape must be right: an object
// whose "params" and "fields" (when present) are objects of the forms above. A
// parameter value of an unknown shape fails the whole read, so a damaged state is never
// half applied. Members other than version, params and fields are ignored.
std::optional<PluginState> state_from_json(std::string_view text, std::string* error = nullptr);
std::optional<PluginState> state_from_value(const json::Value& value, std::string* error = nullptr);

// Takes the current values of every parameter and the persisted fields.
PluginState capture_state(const ParamMap& map, std::string_view version);

// Applies a state to the parameters and fields (parameters first, then fields).
// Unknown ids and values of the wrong type are ignored (each logged once, at debug level,
// per map); ids the state does not hold keep their current value; out-of-range values
// are clamped. [main or gui thread]
void apply_state(ParamMap& map, const PluginState& state);

}  // namespace brimholt::plugin
