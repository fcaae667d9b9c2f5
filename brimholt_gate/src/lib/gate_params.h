// The gate's parameter set: ten parameters in the order hosts and preset files list them, and
// the persisted "editor-state" field. The units live in the display names; every float is a
// plain linear range smoothed linearly over 20 ms.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread]. param_map,
// serialize_fields and deserialize_fields: [main or gui thread], they allocate.
#pragma once

#include <memory>
#include <vector>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/param.h"
#include "framework/plugin/params.h"

namespace brimholt::gate {

class GateParams final : public plugin::Params {
 public:
  static constexpr float kSmoothingMs = 20.0f;

  GateParams();

  // The ten (id, parameter) pairs in declaration order, no groups.
  std::vector<plugin::ParamEntry> param_map() override;
  // {"editor-state": the editor state's JSON}.
  plugin::FieldMap serialize_fields() const override;
  // Applies "editor-state" (a text that does not parse keeps the current size, silently);
  // any other key is logged at trace level and ignored.
  void deserialize_fields(const plugin::FieldMap& fields) override;

  // The declaration list: id, display name, range, default.
  plugin::BoolParam bypass{"Bypass", false};
  plugin::BoolParam delta{"Delta", false};
  plugin::FloatParam threshold{"Threshold dBFS", -40.0f, plugin::FloatRange::linear(-80.0f, 0.0f)};
  plugin::FloatParam range{"Maximum attenuation dB", 60.0f, plugin::FloatRange::linear(0.0f, 100.0f)};
  plugin::FloatParam ratio{"Expansion ratio", 4.0f, plugin::FloatRange::linear(1.0f, 20.0f)};
  plugin::FloatParam attack{"Open attack ms", 1.0f, plugin::FloatRange::linear(0.1f, 100.0f)};
  plugin::FloatParam hold{"Hold ms", 40.0f, plugin::FloatRange::linear(0.0f, 500.0f)};
  plugin::FloatParam release{"Close release ms", 100.0f, plugin::FloatRange::linear(1.0f, 2000.0f)};
  plugin::FloatParam output{"Output dB", 0.0f, plugin::FloatRange::linear(-24.0f, 12.0f)};
  plugin::BoolParam external{"External sidechain", false};

  // The persisted editor size, shared with the editor.
  std::shared_ptr<plugin::EditorState> editor_state = plugin::EditorState::create();
};

}  // namespace brimholt::gate
