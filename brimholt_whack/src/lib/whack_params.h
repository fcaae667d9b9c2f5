// The transient shaper's parameter set as rows: twelve parameters in the order hosts and
// preset files list them; persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::whack {

// The mix's value text: the value times 100 with no decimals and "%" (1.0 shows as "100%").
std::string format_mix(float value);
// Surrounding white space ignored, any number of trailing "%" removed, the rest a decimal
// number divided by 100; nothing for a text without a number.
std::optional<float> parse_mix(std::string_view text);

class WhackParams : public plugin::ParamSet {
 public:
  // An ordinary switch with its own crossfade, not the host's bypass.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta Listen"});
  // [-1, 1]: lowers (below 0) or raises the front edge.
  plugin::FloatParam& attack = add_float({.id = "attack",
                                          .name = "Attack",
                                          .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // 0 pinpoint, 1 medium, 2 smooth; plain numbers to hosts, named only in the editor.
  plugin::IntParam& attack_shape =
      add_int({.id = "attack_shape", .name = "Attack Shape", .range = {0, 2}, .default_value = 1});
  // ms [1, 50], default 15, skewed towards the short end.
  plugin::FloatParam& attack_duration = add_float({.id = "attack_duration",
                                                   .name = "Attack Duration",
                                                   .range = plugin::FloatRange::skewed(1.0f, 50.0f, 0.5f),
                                                   .default_value = 15.0f,
                                                   .unit = " ms",
                                                   .smoother = plugin::Smoother::linear(20.0f)});
  // [-1, 1]: lowers or raises the body.
  plugin::FloatParam& sustain = add_float({.id = "sustain",
                                           .name = "Sustain",
                                           .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                           .smoother = plugin::Smoother::linear(20.0f)});
  // 0 fast, 1 medium, 2 slow.
  plugin::IntParam& sustain_shape =
      add_int({.id = "sustain_shape", .name = "Sustain Shape", .range = {0, 2}, .default_value = 1});
  // ms [20, 500], default 150, skewed towards the short end.
  plugin::FloatParam& sustain_duration = add_float({.id = "sustain_duration",
                                                    .name = "Sustain Duration",
                                                    .range = plugin::FloatRange::skewed(20.0f, 500.0f, 0.5f),
                                                    .default_value = 150.0f,
                                                    .unit = " ms",
                                                    .smoother = plugin::Smoother::linear(20.0f)});
  // [0, 1]: the front edge is shaped only above half of it.
  plugin::FloatParam& sensitivity = add_float({.id = "sensitivity",
                                               .name = "Sensitivity",
                                               .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // 0 off, 1 clip, 2 limit.
  plugin::IntParam& guard = add_int({.id = "guard", .name = "Guard Mode", .range = {0, 2}, .default_value = 1});
  // [0, 2], default 1 (fully shaped); above 1 exaggerates the change.
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Mix",
                                       .range = plugin::FloatRange::linear(0.0f, 2.0f),
                                       .default_value = 1.0f,
                                       .smoother = plugin::Smoother::linear(20.0f),
                                       .format = format_mix,
                                       .parse = parse_mix});
  // dB [-24, 24], default 0.
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output Gain",
                                          .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                          .unit = " dB",
                                          .smoother = plugin::Smoother::linear(20.0f)});

 protected:
  void report_unknown_field(std::string_view key) const override;
};

}  // namespace brimholt::whack
