// The optical leveller's parameter set as rows: seven parameters in the order hosts and
// preset files list them. Every float is a plain linear range smoothed linearly over 20 ms
// with the framework's value texts (the units in the comments are what the engine makes of
// the values). Persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include "framework/plugin/param_set.h"

namespace brimholt::op6 {

class Op6Params : public plugin::ParamSet {
 public:
  plugin::FloatParam& peak_reduction = add_float({.id = "peak_reduction",
                                                  .name = "Peak Reduction",  // onset 0 .. -50 dBFS
                                                  .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                  .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& makeup_gain = add_float({.id = "makeup_gain",
                                               .name = "Gain",  // dB
                                               .range = plugin::FloatRange::linear(0.0f, 40.0f),
                                               .default_value = 10.0f,
                                               .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& saturation = add_float({.id = "saturation",
                                              .name = "Warmth",
                                              .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                              .smoother = plugin::Smoother::linear(20.0f)});
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  plugin::BoolParam& limit_mode = add_bool({.id = "limit_mode", .name = "Limit Mode"});  // 10:1, else 3:1
  plugin::BoolParam& external_detector = add_bool({.id = "external_detector", .name = "External detector"});
};

}  // namespace brimholt::op6
