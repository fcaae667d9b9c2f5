// The null utility's parameter set: bypass, delta, the reference gain, the output gain, the
// alignment delay, the combine mode and the delayed path, in the order hosts and preset files
// list them. The units are part of the display names; the values use the framework's default
// texts. Persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include "framework/plugin/param_set.h"

namespace brimholt::null {

class NullParams : public plugin::ParamSet {
 public:
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  plugin::FloatParam& reference_gain = add_float({.id = "reference_gain",
                                                  .name = "Reference gain dB",
                                                  .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                                  .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output dB",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // Frames; the engine clamps to the same range.
  plugin::IntParam& delay = add_int({.id = "delay", .name = "Alignment delay samples", .range = {0, 4096}});
  // CombineMode: 0 subtracts the reference, 1 adds it.
  plugin::IntParam& mode =
      add_int({.id = "mode", .name = "Mode: 0 Subtract reference / 1 Add reference", .range = {0, 1}});
  // DelayPath: 0 delays the Reference, 1 the Main path.
  plugin::IntParam& delay_target =
      add_int({.id = "delay_target", .name = "Delay path: 0 Reference / 1 Main", .range = {0, 1}});
};

}  // namespace brimholt::null
