// The tremolo's parameter set: nine parameters in the order hosts and preset files list them,
// plus the persisted "editor-state" field.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread]. param_map,
// serialize_fields and deserialize_fields: [main or gui thread], they allocate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/plugin/editor_state.h"
#include "framework/plugin/param.h"
#include "framework/plugin/params.h"

namespace brimholt::pulse {

// The value text of the four float parameters: two decimals ("4.00", "-6.00"); a value that
// rounds to zero is written "0.00", never "-0.00". The unit follows from the parameter.
std::string format_two_decimals(float value);

class PulseParams : public plugin::Params {
 public:
  static constexpr std::size_t kParamCount = 9;

  PulseParams();

  // rate, sync, division, depth, shape, stereo_phase, output, bypass, delta; no groups.
  std::vector<plugin::ParamEntry> param_map() override;
  // {"editor-state": the editor state's JSON}.
  plugin::FieldMap serialize_fields() const override;
  // Applies "editor-state" (a value that does not parse keeps the current size, silently);
  // every other key is logged as an unknown field and ignored.
  void deserialize_fields(const plugin::FieldMap& fields) override;

  plugin::FloatParam rate;          // Hz [0.05, 20], default 4, smoothed 20 ms
  plugin::BoolParam sync;           // default off
  plugin::EnumParam division;       // BeatDivision, default Quarter (2)
  plugin::FloatParam depth;         // [0, 1], default 0.5, smoothed 20 ms
  plugin::EnumParam shape;          // LfoShape, default Sine (0)
  plugin::FloatParam stereo_phase;  // degrees [0, 180], default 0, smoothed 20 ms
  plugin::FloatParam output;        // dB [-24, 12], default 0, smoothed 20 ms
  plugin::BoolParam bypass;         // an ordinary switch with its own crossfade, not the host's bypass
  plugin::BoolParam delta;

  // The persisted editor size, shared with the editor.
  std::shared_ptr<plugin::EditorState> editor_state = plugin::EditorState::create();
};

}  // namespace brimholt::pulse
