// The noise suppressor's parameter set: Suppress (the one main control), the spectral mask's
// Attack and Release, Bypass and Delta, in the order hosts and preset files list them.
// Suppress has texts of its own ("Off", then whole percent); the mask times use the
// framework's plain numbers in ms. Persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::noise {

// Below 0.001 "Off"; otherwise value x 100 without decimals and "%" (0.5 reads "50%").
std::string format_suppress(float value);
// White space around the text and the case of "off" do not matter; "off" is 0. Otherwise
// trailing "%" signs are dropped and a number from 0 to 100 gives a hundredth of it ("50",
// "50%" and "50 %" give 0.5). Anything else is refused.
std::optional<float> parse_suppress(std::string_view text);

class NoiseSuppressorParams : public plugin::ParamSet {
 public:
  plugin::FloatParam& suppress = add_float({.id = "suppress",
                                            .name = "Suppress",
                                            .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                            .smoother = plugin::Smoother::linear(20.0f),
                                            .format = format_suppress,
                                            .parse = parse_suppress});
  plugin::FloatParam& mask_attack = add_float({.id = "mask_attack",
                                               .name = "Attack",
                                               .range = plugin::FloatRange::skewed(0.1f, 50.0f, 0.25f),
                                               .default_value = 1.0f,
                                               .unit = " ms"});
  plugin::FloatParam& mask_release = add_float({.id = "mask_release",
                                                .name = "Release",
                                                .range = plugin::FloatRange::skewed(10.0f, 5000.0f, 0.25f),
                                                .default_value = 180.0f,
                                                .unit = " ms"});
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
};

}  // namespace brimholt::noise
