// The detailed compressor's parameter set as rows: nineteen parameters in the order hosts and
// preset files list them. Floats are smoothed linearly over 20 ms; frequency, ratio, attack
// and release spread over their travel by a power law. No parameter carries texts of its
// own: hosts show the framework's value texts, the editor names the integer choices.
// Persisted fields: "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <array>
#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::lm7 {

// The names of the integer choices, indexed by value.
inline constexpr std::array<std::string_view, 5> kFilterTypeNames = {"Low-pass", "High-pass", "Band-pass",
                                                                     "Low shelf +6 dB", "High shelf +6 dB"};
// Indexed by the detection_mode value. Expand has no level reading of its own: the engine takes
// the 10 ms RMS for every mode but 0.
inline constexpr std::array<std::string_view, 3> kDetectionModeNames = {"Peak", "RMS \u00b7 10 ms", "Expand"};

// Power-law factors of the skewed ranges: the low end of each gets more travel.
inline constexpr float kFrequencySkew = 0.25f;
inline constexpr float kRatioSkew = 0.5f;
inline constexpr float kTimeSkew = 0.3f;

// The fields are references bound by the add calls, and C++ runs their initialisers in declaration
// order. That order is therefore the one in which parameters are registered, so moving a field
// moves its parameter in the list.
class Lm7Params : public plugin::ParamSet {
 public:
  plugin::BoolParam& sidechain_active = add_bool({.id = "sidechain_active", .name = "Sidechain"});
  // Filters whatever the detector hears, so it also works on the main input while the external
  // sidechain is off.
  plugin::BoolParam& sidechain_eq = add_bool({.id = "sidechain_eq", .name = "Sidechain EQ"});
  // The range must stay in step with the five entries of kFilterTypeNames and with
  // SidechainFilter; the default 1 is the high-pass.
  plugin::IntParam& sidechain_filter_type =
      add_int({.id = "sidechain_filter_type", .name = "Filter Type", .range = {0, 4}, .default_value = 1});
  // The top of the range can exceed what a low host rate allows; the filter design then limits it
  // to 0.49 fs, 15680 Hz at 32 kHz.
  plugin::FloatParam& sidechain_freq = add_float({.id = "sidechain_freq",
                                                  .name = "Filter Freq",  // Hz
                                                  .range = plugin::FloatRange::skewed(20.0f, 20000.0f, kFrequencySkew),
                                                  .default_value = 80.0f,
                                                  .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& sidechain_q = add_float({.id = "sidechain_q",
                                               .name = "Filter Q",
                                               .range = plugin::FloatRange::linear(0.1f, 2.0f),
                                               .default_value = 0.71f,
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // Becomes the factor 10^(dB / 20), about 15.8 at 24 dB, and scales only the external part of the
  // blend.
  plugin::FloatParam& sidechain_gain = add_float({.id = "sidechain_gain",
                                                  .name = "SC Gain",  // dB
                                                  .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                                  .smoother = plugin::Smoother::linear(20.0f)});
  // At 0.25 the detector hears 0.75 of the main input plus 0.25 of the gained sidechain; at 1 the
  // main input drops out.
  plugin::FloatParam& sidechain_mix = add_float({.id = "sidechain_mix",
                                                 .name = "SC Mix",
                                                 .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                 .default_value = 1.0f,
                                                 .smoother = plugin::Smoother::linear(20.0f)});
  // Also drives the automatic makeup: -20 dB at ratio 4 gives 0.6 * 20 * 0.75 = 9 dB. Because the
  // range ends at 0 dB, that makeup never turns into a cut.
  plugin::FloatParam& threshold = add_float({.id = "threshold",
                                             .name = "Threshold",  // dB
                                             .range = plugin::FloatRange::linear(-80.0f, 0.0f),
                                             .default_value = -20.0f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
  // At ratio 1 the factor 1 - 1 / ratio is 0, so the automatic makeup adds nothing.
  plugin::FloatParam& ratio = add_float({.id = "ratio",
                                         .name = "Ratio",
                                         .range = plugin::FloatRange::skewed(1.0f, 30.0f, kRatioSkew),
                                         .default_value = 4.0f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  // A time constant, not a total duration: 1 ms at 48 kHz is 48 samples, so each sample keeps
  // exp(-1 / 48), about 0.979, of the old gain.
  plugin::FloatParam& attack = add_float({.id = "attack",
                                          .name = "Attack",  // ms
                                          .range = plugin::FloatRange::skewed(0.1f, 1000.0f, kTimeSkew),
                                          .default_value = 1.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& release = add_float({.id = "release",
                                           .name = "Release",  // ms
                                           .range = plugin::FloatRange::skewed(5.0f, 5000.0f, kTimeSkew),
                                           .default_value = 30.0f,
                                           .smoother = plugin::Smoother::linear(20.0f)});
  // Centred on the threshold: with -20 dB and 6 dB the compressor starts reducing at -23 dB, and
  // the expander stops at -17 dB. Zero gives a hard knee.
  plugin::FloatParam& knee = add_float({.id = "knee",
                                        .name = "Knee",  // dB
                                        .range = plugin::FloatRange::linear(0.0f, 30.0f),
                                        .default_value = 6.0f,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  // The upper end equals the engine's fixed 10 ms latency, so changing it never alters the latency
  // reported to the host. At 48 kHz, 3 ms leaves the detector 480 - 144 = 336 samples behind the
  // input.
  plugin::IntParam& lookahead = add_int({.id = "lookahead", .name = "Lookahead", .range = {0, 10}});  // ms
  plugin::IntParam& detection_mode =
      add_int({.id = "detection_mode", .name = "Mode", .range = {0, 2}, .default_value = 1});
  // Multiplies the automatic makeup rather than replacing it, and acts on the wet part only.
  plugin::FloatParam& makeup = add_float({.id = "makeup",
                                          .name = "Out Gain",  // dB
                                          .range = plugin::FloatRange::linear(0.0f, 24.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::BoolParam& makeup_auto = add_bool({.id = "makeup_auto", .name = "Makeup"});
  // The dry part is delayed by the same latency as the wet, so intermediate values blend aligned
  // signals.
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Dry/Wet",
                                       .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                       .default_value = 1.0f,
                                       .smoother = plugin::Smoother::linear(20.0f)});
  // The detector and the gain keep running while bypassed, so switching back finds them up to
  // date.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
};

}  // namespace brimholt::lm7
