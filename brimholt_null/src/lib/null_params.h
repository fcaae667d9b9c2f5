// The null utility's parameter set: bypass, delta, the reference gain, the output gain, the
// alignment delay, the combine mode and the delayed path, in the order hosts and preset files
// list them, plus the persisted "editor-state" field.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread]. param_map,
// serialize_fields and deserialize_fields: [main or gui thread], they allocate.
#pragma once

#include <memory>
#include <vector>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/param.h"
#include "framework/plugin/params.h"

namespace brimholt::null {

class NullParams : public plugin::Params {
 public:
  static constexpr std::size_t kParamCount = 7;

  NullParams();

  // bypass, delta, reference_gain, output, delay, mode, delay_target.
  std::vector<plugin::ParamEntry> param_map() override;
  // {"editor-state": the editor state's JSON}.
  plugin::FieldMap serialize_fields() const override;
  // Applies "editor-state" (a value that does not parse keeps the current size); every
  // other key is logged once as an unknown field and ignored.
  void deserialize_fields(const plugin::FieldMap& fields) override;

  // The units are part of the display names: the values carry no unit text of their own.
  plugin::BoolParam bypass{"Bypass", false};
  plugin::BoolParam delta{"Delta", false};
  plugin::FloatParam reference_gain;  // dB [-24, 24], default 0, smoothed 20 ms
  plugin::FloatParam output;          // dB [-24, 12], default 0, smoothed 20 ms
  plugin::IntParam delay{"Alignment delay samples", 0, plugin::IntRange{0, 4096}};
  plugin::IntParam mode{"Mode: 0 Subtract reference / 1 Add reference", 0, plugin::IntRange{0, 1}};  // CombineMode
  plugin::IntParam delay_target{"Delay path: 0 Reference / 1 Main", 0, plugin::IntRange{0, 1}};       // DelayPath

  // The persisted editor size, shared with the editor.
  std::shared_ptr<plugin::EditorState> editor_state = plugin::EditorState::create();
};

}  // namespace brimholt::null
