// The bus compressor's parameter set as rows: eleven parameters in the order hosts and
// preset files list them. Every float is a plain linear range smoothed linearly over 20 ms
// with the framework's value texts; the detector high-pass has texts of its own. Persisted
// fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::bx4 {

// Detector high-pass choices: 0 "Off", 1 "60 Hz", 2 "90 Hz", 3 "130 Hz"; any other value
// formats as "Off".
std::string sidechain_hpf_to_string(std::int32_t value);
// White space around the text and the case of letters do not matter: "0"/"off", and for each
// corner "1", "60", "60hz" or "60 hz" (likewise 90 and 130). Anything else, "" included, is
// refused.
std::optional<std::int32_t> sidechain_hpf_from_string(std::string_view text);

class Bx4Params : public plugin::ParamSet {
 public:
  plugin::BoolParam& sidechain_active = add_bool({.id = "sidechain_active", .name = "Sidechain"});
  plugin::FloatParam& sidechain_mix = add_float({.id = "sidechain_mix",
                                                 .name = "SC Mix",
                                                 .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                 .default_value = 1.0f,
                                                 .smoother = plugin::Smoother::linear(20.0f)});
  plugin::IntParam& sidechain_hpf = add_int({.id = "sidechain_hpf",
                                             .name = "SC HPF",
                                             .range = {0, 3},
                                             .format = sidechain_hpf_to_string,
                                             .parse = sidechain_hpf_from_string});
  plugin::FloatParam& threshold = add_float({.id = "threshold",
                                             .name = "Threshold",  // dB
                                             .range = plugin::FloatRange::linear(-20.0f, 20.0f),
                                             .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& ratio = add_float({.id = "ratio",
                                         .name = "Ratio",
                                         .range = plugin::FloatRange::linear(2.0f, 10.0f),
                                         .default_value = 4.0f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& attack = add_float({.id = "attack",
                                          .name = "Attack",  // ms
                                          .range = plugin::FloatRange::linear(0.1f, 30.0f),
                                          .default_value = 1.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& release = add_float({.id = "release",
                                           .name = "Release",  // ms
                                           .range = plugin::FloatRange::linear(50.0f, 1200.0f),
                                           .default_value = 100.0f,
                                           .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& makeup = add_float({.id = "makeup",
                                          .name = "Makeup",  // dB
                                          .range = plugin::FloatRange::linear(-15.0f, 15.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Mix",
                                       .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                       .default_value = 1.0f,
                                       .smoother = plugin::Smoother::linear(20.0f)});
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
};

}  // namespace brimholt::bx4
