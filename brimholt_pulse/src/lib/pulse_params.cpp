#include "brimholt_pulse/src/lib/pulse_params.h"

#include <fmt/format.h>

#include "framework/plugin/log.h"

namespace brimholt::pulse {

std::string format_two_decimals(float value) {
  std::string text = fmt::format("{:.2f}", value);
  if (text == "-0.00") text = "0.00";
  return text;
}

PulseParams::PulseParams()
    : rate("Rate", 4.0f, plugin::FloatRange::linear(0.05f, 20.0f)),
      sync("Sync", false),
      division("Division", 2,
               {{"Whole", ""}, {"Half", ""}, {"Quarter", ""}, {"Eighth", ""}, {"Sixteenth", ""}, {"DottedEighth", ""},
                {"EighthTriplet", ""}}),
      depth("Depth", 0.5f, plugin::FloatRange::linear(0.0f, 1.0f)),
      shape("Shape", 0, {{"Sine", ""}, {"Triangle", ""}, {"Square", ""}}),
      stereo_phase("Stereo Phase", 0.0f, plugin::FloatRange::linear(0.0f, 180.0f)),
      output("Output", 0.0f, plugin::FloatRange::linear(-24.0f, 12.0f)),
      bypass("Bypass", false),
      delta("Delta", false) {
  const struct {
    plugin::FloatParam& param;
    const char* unit;
  } floats[] = {{rate, " Hz"}, {depth, ""}, {stereo_phase, "\u00b0"}, {output, " dB"}};
  for (const auto& f : floats) {
    f.param.with_smoother(plugin::Smoother::linear(20.0f)).with_unit(f.unit).with_value_to_string(format_two_decimals);
  }
}

std::vector<plugin::ParamEntry> PulseParams::param_map() {
  return {
      {"rate", &rate, ""},   {"sync", &sync, ""},     {"division", &division, ""},
      {"depth", &depth, ""}, {"shape", &shape, ""},   {"stereo_phase", &stereo_phase, ""},
      {"output", &output, ""}, {"bypass", &bypass, ""}, {"delta", &delta, ""},
  };
}

plugin::FieldMap PulseParams::serialize_fields() const {
  return {{std::string(plugin::EditorState::kFieldKey), editor_state->to_json()}};
}

void PulseParams::deserialize_fields(const plugin::FieldMap& fields) {
  for (const auto& [key, text] : fields) {
    if (key == plugin::EditorState::kFieldKey) {
      editor_state->apply_json(text);
    } else {
      plugin::log_debug("Unknown serialized field name: {}", key);
    }
  }
}

}  // namespace brimholt::pulse
