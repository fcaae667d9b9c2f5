/*
 * Sets the ranges and smoothing of the two gain parameters, maps string ids to the parameters, and
 * carries the editor state through saving and loading. Saving writes a single field, and loading
 * looks for that same key.
 */
#include "brimholt_null/src/lib/null_params.h"

#include "framework/plugin/log.h"

namespace brimholt::null {

NullParams::NullParams()
    : reference_gain("Reference gain dB", 0.0f, plugin::FloatRange::linear(-24.0f, 24.0f)),
      output("Output dB", 0.0f, plugin::FloatRange::linear(-24.0f, 12.0f)) {
  reference_gain.with_smoother(plugin::Smoother::linear(20.0f));
  output.with_smoother(plugin::Smoother::linear(20.0f));
}

std::vector<plugin::ParamEntry> NullParams::param_map() {
  return {
      {"bypass", &bypass, ""},
      {"delta", &delta, ""},
      {"reference_gain", &reference_gain, ""},
      {"output", &output, ""},
      {"delay", &delay, ""},
      {"mode", &mode, ""},
      {"delay_target", &delay_target, ""},
  };
}

plugin::FieldMap NullParams::serialize_fields() const {
  return {{std::string(plugin::EditorState::kFieldKey), editor_state->to_json()}};
}

// Loading never fails as a whole: text that does not parse costs a warning, an unknown key a debug
// line, and the loop continues.
void NullParams::deserialize_fields(const plugin::FieldMap& fields) {
  for (const auto& [key, text] : fields) {
    if (key == plugin::EditorState::kFieldKey) {
      if (!editor_state->apply_json(text)) plugin::log_warn("Ignoring an editor state that does not parse");
    } else {
      plugin::log_debug("Unknown serialized field name: {}", key);
    }
  }
}

}  // namespace brimholt::null
