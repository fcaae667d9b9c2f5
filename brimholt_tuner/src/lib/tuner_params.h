// The tuner's parameter set, in the order hosts and preset files list them: freeze, bypass,
// the concert A, the analysis window and the source channel. Persisted fields: "editor-state"
// only (the framework's). Values: [any thread] (the framework's atomics).
#pragma once

#include "framework/plugin/param_set.h"

namespace brimholt::tuner {

class TunerParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& freeze = add_bool({.id = "freeze", .name = "Freeze display"});
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::FloatParam& reference = add_float({.id = "reference",
                                             .name = "Concert A (Hz)",
                                             .range = plugin::FloatRange::linear(400.0f, 480.0f),
                                             .default_value = 440.0f});
  plugin::FloatParam& window = add_float({.id = "window",
                                          .name = "Window (ms)",
                                          .range = plugin::FloatRange::linear(80.0f, 200.0f),
                                          .default_value = 120.0f});
  // The analysis view's source: 0 the louder of left and right, 1 left, 2 right.
  plugin::EnumParam& source =
      add_enum({.id = "source", .name = "Source", .variants = {{"Auto louder", ""}, {"Left", ""}, {"Right", ""}}});
};

}  // namespace brimholt::tuner
