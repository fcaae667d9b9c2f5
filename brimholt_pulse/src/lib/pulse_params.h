// The tremolo's parameter set as rows: nine parameters in the order hosts and preset files
// list them; persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <string>

#include "framework/plugin/param_set.h"

namespace brimholt::pulse {

// The value text of the four float parameters: two decimals ("4.00", "-6.00"); a value that
// rounds to zero is written "0.00", never "-0.00". The unit follows from the row.
std::string format_two_decimals(float value);

class PulseParams : public plugin::ParamSet {
 public:
  static constexpr std::size_t kParamCount = 9;

  // Hz [0.05, 20], default 4; the LFO rate while Sync is off.
  plugin::FloatParam& rate = add_float({.id = "rate",
                                        .name = "Rate",
                                        .range = plugin::FloatRange::linear(0.05f, 20.0f),
                                        .default_value = 4.0f,
                                        .unit = " Hz",
                                        .smoother = plugin::Smoother::linear(20.0f),
                                        .format = format_two_decimals});
  plugin::BoolParam& sync = add_bool({.id = "sync", .name = "Sync"});
  // BeatDivision, index order; stored by index.
  plugin::EnumParam& division = add_enum({.id = "division",
                                          .name = "Division",
                                          .variants = {{"Whole", ""},
                                                       {"Half", ""},
                                                       {"Quarter", ""},
                                                       {"Eighth", ""},
                                                       {"Sixteenth", ""},
                                                       {"DottedEighth", ""},
                                                       {"EighthTriplet", ""}},
                                          .default_index = 2});
  // [0, 1], default 0.5.
  plugin::FloatParam& depth = add_float({.id = "depth",
                                         .name = "Depth",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .default_value = 0.5f,
                                         .smoother = plugin::Smoother::linear(20.0f),
                                         .format = format_two_decimals});
  // LfoShape, index order; stored by index.
  plugin::EnumParam& shape =
      add_enum({.id = "shape", .name = "Shape", .variants = {{"Sine", ""}, {"Triangle", ""}, {"Square", ""}}});
  // Degrees [0, 180], default 0: how far the right channel's LFO runs ahead.
  plugin::FloatParam& stereo_phase = add_float({.id = "stereo_phase",
                                                .name = "Stereo Phase",
                                                .range = plugin::FloatRange::linear(0.0f, 180.0f),
                                                .unit = "\u00b0",
                                                .smoother = plugin::Smoother::linear(20.0f),
                                                .format = format_two_decimals});
  // dB [-24, 12], default 0.
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .unit = " dB",
                                          .smoother = plugin::Smoother::linear(20.0f),
                                          .format = format_two_decimals});
  // An ordinary switch with its own crossfade, not the host's bypass.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
};

}  // namespace brimholt::pulse
