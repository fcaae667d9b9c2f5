// The sub product's parameter set as rows: eight parameters in the order hosts and preset
// files list them. The units live in the display names; every float is a plain linear range
// smoothed linearly over 20 ms, with the framework's value texts. Persisted fields:
// "editor-state" only (the framework's); other stored keys are logged at debug level.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::sub {

class SubParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  plugin::FloatParam& cutoff = add_float({.id = "cutoff",
                                          .name = "Extraction low-pass Hz",
                                          .range = plugin::FloatRange::linear(30.0f, 400.0f),
                                          .default_value = 120.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& drive = add_float({.id = "drive",
                                         .name = "Drive",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .default_value = 0.25f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& second = add_float({.id = "second",
                                          .name = "Second harmonic",
                                          .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                          .default_value = 0.3f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& third = add_float({.id = "third",
                                         .name = "Third harmonic",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .default_value = 0.2f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& wet = add_float({.id = "wet",
                                       .name = "Harmonic amount",
                                       .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                       .default_value = 0.5f,
                                       .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output dB",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});

 protected:
  void report_unknown_field(std::string_view key) const override;
};

}  // namespace brimholt::sub
