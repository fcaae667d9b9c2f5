// The pitch corrector's parameter set, in the order hosts and preset files list it, and its
// two persisted fields: "editor-state" (the framework's) and "detected-scale", the shared
// detected key and scale cell (-1 for none, otherwise key x 65536 + scale, stored as decimal
// text). Every float range is linear; hosts show the plain number and the unit text.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "framework/plugin/param_set.h"

namespace brimholt::tune {

// The base is constructed before the members, so their initialisers can call add_bool, add_int and
// add_float. Each initialiser registers its parameter as it runs, so moving a declaration moves
// the parameter in the list.
class TuneParams : public plugin::ParamSet {
 public:
  // Read once per block by block_settings, so a change takes effect at a block boundary.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  // While this is off, detected_scale reports nothing, even for a usable cell such as 0 (C major).
  plugin::BoolParam& scale_detect = add_bool({.id = "scale_detect", .name = "Scale Detect"});
  // When on, the note mask is not needed: a sung 68.6 goes to 69 even with an empty mask. When
  // off, an empty mask means no correction.
  plugin::BoolParam& chromatic = add_bool({.id = "chromatic", .name = "Chromatic Mode", .default_value = true});
  plugin::BoolParam& use_scale = add_bool({.id = "use_scale", .name = "Key / Scale"});
  // The custom note switches, pitch classes C (note_0) to B (note_11).
  const std::array<std::reference_wrapper<plugin::BoolParam>, 12> notes = add_note_switches();
  // Numbered like the note switches and the upper half of the detected cell, so 9 is A in each.
  plugin::IntParam& key = add_int({.id = "key", .name = "Key", .range = {0, 11}});  // 0 = C .. 11 = B
  // 0 Major, 1 Minor, 2 Harmonic minor
  plugin::IntParam& scale = add_int({.id = "scale", .name = "Scale", .range = {0, kScaleCount - 1}});
  // Higher is faster: at 100 the output is on target at the first voiced sample, while 45 gives a
  // time constant of 121 ms, or 5808 samples at 48 kHz.
  plugin::FloatParam& retune_speed = add_float({.id = "retune_speed",
                                                .name = "Speed",
                                                .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                                .default_value = 45.0f});
  // Length of the glide when the target changes inside a note; 100 ms is 4800 samples at 48 kHz.
  // The first voiced sample of a new note takes its target at once.
  plugin::FloatParam& note_transition = add_float({.id = "note_transition",
                                                   .name = "Note Transition",
                                                   .range = plugin::FloatRange::linear(0.0f, 1000.0f),
                                                   .unit = " ms"});
  // Scales the pull toward the target: at 50, a sung 69.4 with target 69 comes out at 69.2. A
  // ratio held through an unvoiced stretch is rescaled too, so a change is heard without a new
  // note.
  plugin::FloatParam& correction_amount = add_float({.id = "correction_amount",
                                                     .name = "Correction",
                                                     .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                                     .default_value = 100.0f,
                                                     .unit = "%",
                                                     .smoother = plugin::Smoother::linear(10.0f)});
  // Deviation left uncorrected, as a percentage of half a semitone. At 35 that is 0.175, so 68.7
  // is pulled to 68.825 rather than to 69; at 100, a pitch 0.3 off stays where it is.
  plugin::FloatParam& flex_tune = add_float({.id = "flex_tune",
                                             .name = "Flex-Tune",
                                             .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                             .default_value = 35.0f});
  // Slows the retune on a held note: at 100, after 200 ms on one target, the 121 ms time constant
  // of speed 45 has become 484 ms.
  plugin::FloatParam& humanize = add_float({.id = "humanize",
                                            .name = "Humanize",
                                            .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                            .default_value = 28.0f});
  // 100 is an octave, so 50 is six semitones, a ratio of about 1.414. The sum with the formant
  // modulation is clamped to an octave.
  plugin::FloatParam& formant = add_float({.id = "formant",
                                           .name = "Formant",
                                           .range = plugin::FloatRange::linear(-100.0f, 100.0f),
                                           .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& mix = add_float({.id = "mix",
                                       .name = "Mix",
                                       .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                       .default_value = 100.0f,
                                       .unit = "%",
                                       .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output",
                                          .range = plugin::FloatRange::linear(-12.0f, 12.0f),
                                          .unit = "dB",
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // A fraction, unlike the percentages around it. At 0 the pitch vibrato stops, but amplitude and
  // formant modulation go on.
  plugin::FloatParam& vibrato_depth = add_float({.id = "vibrato_depth",
                                                 .name = "Vibrato Depth",
                                                 .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                 .default_value = 0.35f});
  // One oscillator drives pitch, amplitude and formant modulation, so this rate sets the pace of
  // the three together.
  plugin::FloatParam& vibrato_rate = add_float({.id = "vibrato_rate",
                                                .name = "Vibrato Rate",
                                                .range = plugin::FloatRange::linear(0.1f, 20.0f),
                                                .default_value = 5.6f,
                                                .unit = "Hz"});
  // Counted from the start of a note. With 100 ms at 48 kHz the vibrato is zero for 4800 samples,
  // then fades in over 2400.
  plugin::FloatParam& vibrato_delay = add_float({.id = "vibrato_delay",
                                                 .name = "Vibrato Delay",
                                                 .range = plugin::FloatRange::linear(0.0f, 2000.0f),
                                                 .default_value = 120.0f,
                                                 .unit = "ms"});
  // At 100 with a vibrato depth of 1, the pitch swings one semitone either way.
  plugin::FloatParam& mod_pitch_amt = add_float({.id = "mod_pitch_amt",
                                                 .name = "Mod Pitch Amt",
                                                 .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                                 .default_value = 18.0f});
  // Modulation only lowers the level: at 8 the gain moves between 0.92 and 1.
  plugin::FloatParam& mod_amplitude = add_float({.id = "mod_amplitude",
                                                 .name = "Mod Amplitude",
                                                 .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                                 .default_value = 8.0f});
  // At 50 the formant swings six semitones either way, with or without a sung note.
  plugin::FloatParam& mod_formant_amt = add_float(
      {.id = "mod_formant_amt", .name = "Mod Formant Amt", .range = plugin::FloatRange::linear(0.0f, 100.0f)});
  // The latency reported to the host does not follow this value: initialize asks a new engine that
  // has not yet been given any settings.
  plugin::FloatParam& lookahead = add_float({.id = "lookahead",
                                             .name = "Lookahead",
                                             .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                             .default_value = 20.0f,
                                             .unit = "ms"});
  // How long the last correction is kept once the voice stops: 90 ms is 4320 samples at 48 kHz. A
  // 20 ms release back to ratio 1 follows, and then the note ends.
  plugin::FloatParam& hold = add_float({.id = "hold",
                                        .name = "Hold",
                                        .range = plugin::FloatRange::linear(0.0f, 500.0f),
                                        .default_value = 90.0f,
                                        .unit = "ms"});
  // Whole semitones added to the shift apart from the correction, so it acts without a sung note
  // and with an empty mask.
  plugin::IntParam& transpose = add_int({.id = "transpose", .name = "Transpose", .range = {-12, 12}, .unit = "st"});

  // The detected key and scale; the same cell the plug-in, its engine and the editor hold.
  const std::shared_ptr<ScaleResult> scale_result = std::make_shared<ScaleResult>();

 protected:
  // "detected-scale": the cell as a decimal integer, always written.
  void write_fields(plugin::FieldMap& fields) const override;
  // "detected-scale" must be a JSON integer that fits 32 bits; anything else is logged and
  // leaves the cell as it is.
  bool read_field(std::string_view field, std::string_view text) override;

 private:
  // Runs once, from the initialiser of notes, which places the switches between use_scale and key.
  // A second call would register the same ids again.
  std::array<std::reference_wrapper<plugin::BoolParam>, 12> add_note_switches();
};

}  // namespace brimholt::tune
