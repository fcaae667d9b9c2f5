// The echo's parameter set, in the order hosts and stored states list it. Persisted field:
// "editor-state" only (the framework's).
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin/param_set.h"

namespace brimholt::echo {

// The value times 100, no decimals, and a percent sign: 0.35 shows as "35%".
std::string format_percent(float value);
// Trailing percent signs removed, white space trimmed, a decimal number divided by 100.
std::optional<float> parse_percent(std::string_view text);

// Division indices (the variants of `division`).
enum class Division : std::int32_t { Whole, Half, Quarter, Eighth, Sixteenth, DottedEighth, EighthTriplet };

// Each member initializer registers its parameter while the object is built, and C++ runs these in
// declaration order, so moving a declaration also moves the parameter in the list. Parameters with
// a smoother are read by EchoPlugin::process through that smoother; the others are read once per
// block with value(). A new smoothed parameter must therefore also join the list of smoothers in
// process and both places that read them.
class EchoParams : public plugin::ParamSet {
 public:
  // Has no smoother: process takes one value per block and leaves any easing of a delay change to
  // what follows.
  plugin::FloatParam& time = add_float({.id = "time",
                                        .name = "Delay",
                                        .range = plugin::FloatRange::linear(1.0f, 2000.0f),
                                        .default_value = 375.0f,
                                        .unit = " ms",
                                        .format = decimals(2)});
  plugin::BoolParam& sync = add_bool({.id = "sync", .name = "Sync"});
  // The variants must stay in the order of the Division enum, since process hands the bare index
  // to the engine. Index 2, the default, is Quarter. An eighth variant would also need the upper
  // bound of 7 in process raised.
  plugin::EnumParam& division = add_enum({.id = "division",
                                          .name = "Delay division",
                                          .variants = {{"1/1", "whole"},
                                                       {"1/2", "half"},
                                                       {"1/4", "quarter"},
                                                       {"1/8", "eighth"},
                                                       {"1/16", "sixteenth"},
                                                       {"1/8D", "dotted_eighth"},
                                                       {"1/8T", "eighth_triplet"}},
                                          .default_index = 2});
  // Goes to the engine beside manual_bpm and the host tempo; process makes no choice between the
  // tempos itself.
  plugin::BoolParam& manual_bpm_mode = add_bool({.id = "manual_bpm_mode", .name = "Manual BPM mode"});
  // Read once per block like time, so a tempo change takes effect at a block boundary and not as a
  // ramp.
  plugin::FloatParam& manual_bpm = add_float({.id = "manual_bpm",
                                              .name = "Tempo",
                                              .range = plugin::FloatRange::linear(10.0f, 960.0f),
                                              .default_value = 120.0f,
                                              .unit = " BPM",
                                              .format = decimals(1)});
  // The skewed range spreads the slider travel unevenly over 0.01 to 10 Hz. While this or another
  // smoother is ramping, process takes a new value for each frame.
  plugin::FloatParam& modulation_rate = add_float({.id = "modulation_rate",
                                                   .name = "Rate",
                                                   .range = plugin::FloatRange::skewed(0.01f, 10.0f, 0.35f),
                                                   .default_value = 0.5f,
                                                   .unit = " Hz",
                                                   .smoother = plugin::Smoother::linear(20.0f),
                                                   .format = decimals(2)});
  // Stays in milliseconds up to the engine, so its reach does not depend on the sample rate here.
  plugin::FloatParam& modulation_depth_ms = add_float({.id = "modulation_depth_ms",
                                                       .name = "Depth",
                                                       .range = plugin::FloatRange::linear(0.0f, 20.0f),
                                                       .unit = " ms",
                                                       .smoother = plugin::Smoother::linear(20.0f),
                                                       .format = decimals(2)});
  // Kept as a fraction of the phrase and shown as a percentage: 0.25 reads "25%", and typing "25%"
  // gives 0.25 again. phrase_admits treats both ends specially: 0 lets input in at any time, even
  // without a valid phase, and 1 shuts it out.
  plugin::FloatParam& delay_start = add_float({.id = "delay_start",
                                               .name = "Delay Start",
                                               .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                               .format = format_percent,
                                               .parse = parse_percent});
  // The order matters: process tests for index 1 to select host beats. That choice also forces the
  // frame by frame path, because the beat position differs at each sample.
  plugin::EnumParam& phrase_clock = add_enum({.id = "phrase_clock",
                                              .name = "Phrase clock",
                                              .variants = {{"Manual duration", "manual"}, {"Host beats", "host"}}});
  // The limits match the clamp in phrase_phase; widening only this range would show lengths that
  // the phase does not follow.
  plugin::FloatParam& phrase_beats = add_float({.id = "phrase_beats",
                                                .name = "Phrase length",
                                                .range = plugin::FloatRange::linear(0.25f, 64.0f),
                                                .default_value = 4.0f,
                                                .unit = " beats"});
  // Subtracted from the host beat before wrapping, so an origin of 1 with a length of 4 starts
  // phrases at beats 1, 5 and 9. Origins that differ by a whole phrase length give the same phase.
  plugin::FloatParam& phrase_origin_beats = add_float({.id = "phrase_origin_beats",
                                                       .name = "Phrase origin",
                                                       .range = plugin::FloatRange::linear(-128.0f, 128.0f),
                                                       .unit = " beats"});
  // Used with the manual clock. The limits equal those in manual_phrase_length, and the default of
  // 2000 ms makes 88200 samples at 44100 Hz.
  plugin::FloatParam& phrase_duration_ms = add_float({.id = "phrase_duration_ms",
                                                      .name = "Phrase duration",
                                                      .range = plugin::FloatRange::skewed(10.0f, 60000.0f, 0.35f),
                                                      .default_value = 2000.0f,
                                                      .unit = " ms"});
  // The range ends below 1 because a delay loop with a gain of 1 or more does not die away. The
  // upper end reads "95%".
  plugin::FloatParam& feedback = add_float({.id = "feedback",
                                            .name = "Feedback",
                                            .range = plugin::FloatRange::linear(0.0f, 0.95f),
                                            .default_value = 0.35f,
                                            .smoother = plugin::Smoother::linear(20.0f),
                                            .format = format_percent,
                                            .parse = parse_percent});
  // A fraction in the controls and a percentage only in text, so the default of 0.25 reads "25%".
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Mix",
                                       .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                       .default_value = 0.25f,
                                       .smoother = plugin::Smoother::linear(20.0f),
                                       .format = format_percent,
                                       .parse = parse_percent});
  // Passed on as a plain 0 to 1 amount; only the text is scaled by 100.
  plugin::FloatParam& drive = add_float({.id = "drive",
                                         .name = "Drive",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .smoother = plugin::Smoother::linear(20.0f),
                                         .format = format_percent,
                                         .parse = parse_percent});
  // The top of this range is the bottom of the high_cut range, so the low cut can meet the high
  // cut at 1000 Hz but never pass it. Raising this limit alone would break that order.
  plugin::FloatParam& low_cut = add_float({.id = "low_cut",
                                           .name = "Low Cut",
                                           .range = plugin::FloatRange::skewed(20.0f, 1000.0f, 0.35f),
                                           .default_value = 80.0f,
                                           .unit = " Hz",
                                           .smoother = plugin::Smoother::linear(20.0f),
                                           .format = decimals(0)});
  // Starts where low_cut ends, which keeps the two cutoffs in order without a check in process.
  plugin::FloatParam& high_cut = add_float({.id = "high_cut",
                                            .name = "High Cut",
                                            .range = plugin::FloatRange::skewed(1000.0f, 20000.0f, 0.35f),
                                            .default_value = 8000.0f,
                                            .unit = " Hz",
                                            .smoother = plugin::Smoother::linear(20.0f),
                                            .format = decimals(0)});
  // Switches at a block boundary, as it is read once per block and has no ramp.
  plugin::BoolParam& ping_pong = add_bool({.id = "ping_pong", .name = "Ping-Pong"});
  // The smoother ramps in decibels and the engine receives decibels, so no conversion to a gain
  // happens in process.
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .unit = " dB",
                                          .smoother = plugin::Smoother::linear(20.0f),
                                          .format = decimals(2)});
  // process has no early exit for bypass: the engine, the waveform ring and the meter keep
  // running, and the engine gets the flag with the other controls.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  // Also just a flag for the engine; the ring still receives the raw input and whatever output the
  // engine delivers.
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});

 private:
  // Static, so the member initializers above can call it while the object is still being built.
  static plugin::FloatParam::ToString decimals(int digits);
};

}  // namespace brimholt::echo
