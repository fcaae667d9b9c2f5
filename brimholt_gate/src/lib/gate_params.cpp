#include "brimholt_gate/src/lib/gate_params.h"

#include <string>

#include "framework/plugin/log.h"

namespace brimholt::gate {

GateParams::GateParams() {
  for (plugin::FloatParam* p : {&threshold, &range, &ratio, &attack, &hold, &release, &output}) {
    p->with_smoother(plugin::Smoother::linear(kSmoothingMs));
  }
}

std::vector<plugin::ParamEntry> GateParams::param_map() {
  return {
      {"bypass", &bypass, ""},   {"delta", &delta, ""},   {"threshold", &threshold, ""}, {"range", &range, ""},
      {"ratio", &ratio, ""},     {"attack", &attack, ""}, {"hold", &hold, ""},           {"release", &release, ""},
      {"output", &output, ""},   {"external", &external, ""},
  };
}

plugin::FieldMap GateParams::serialize_fields() const {
  return {{std::string(plugin::EditorState::kFieldKey), editor_state->to_json()}};
}

void GateParams::deserialize_fields(const plugin::FieldMap& fields) {
  for (const auto& [key, text] : fields) {
    if (key == plugin::EditorState::kFieldKey) {
      editor_state->apply_json(text);  // a text that does not parse keeps the current size
    } else {
      plugin::log_trace("Unknown serialized field name: {}", key);
    }
  }
}

}  // namespace brimholt::gate
