// The gate's parameter set as rows: ten parameters in the order hosts and preset files list
// them. The units live in the display names; every float is a plain linear range smoothed
// linearly over 20 ms, with the framework's value texts. Persisted fields: "editor-state"
// only (the framework's); other stored keys are reported at trace level.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::gate {

class GateParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  plugin::FloatParam& threshold = add_float({.id = "threshold",
                                             .name = "Threshold dBFS",
                                             .range = plugin::FloatRange::linear(-80.0f, 0.0f),
                                             .default_value = -40.0f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& range = add_float({.id = "range",
                                         .name = "Maximum attenuation dB",
                                         .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                         .default_value = 60.0f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& ratio = add_float({.id = "ratio",
                                         .name = "Expansion ratio",
                                         .range = plugin::FloatRange::linear(1.0f, 20.0f),
                                         .default_value = 4.0f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& attack = add_float({.id = "attack",
                                          .name = "Open attack ms",
                                          .range = plugin::FloatRange::linear(0.1f, 100.0f),
                                          .default_value = 1.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& hold = add_float({.id = "hold",
                                        .name = "Hold ms",
                                        .range = plugin::FloatRange::linear(0.0f, 500.0f),
                                        .default_value = 40.0f,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& release = add_float({.id = "release",
                                           .name = "Close release ms",
                                           .range = plugin::FloatRange::linear(1.0f, 2000.0f),
                                           .default_value = 100.0f,
                                           .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output dB",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::BoolParam& external = add_bool({.id = "external", .name = "External sidechain"});

 protected:
  void report_unknown_field(std::string_view key) const override;
};

}  // namespace brimholt::gate
