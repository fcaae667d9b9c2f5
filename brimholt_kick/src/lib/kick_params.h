// The kick's parameter set: bypass and delta, then the 29 float parameters in the order
// hosts and preset files list them (the voice reads them in the same order). Every float is
// linear with a 20 ms linear smoother and the framework's default value texts; the units
// are part of the display names (the six times are fractions of the note length). Neither
// switch is declared to hosts as their bypass. Persisted fields: "editor-state" only.
// Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include "framework/plugin/param_set.h"

namespace brimholt::kick {

// Each member is a reference that its initializer binds to a parameter registered with the
// ParamSet base, which is already constructed at that point. C++ runs member initializers in
// declaration order, so the place of a declaration in the class, not its id or name, decides the
// parameter's place in the list; moving one reorders what hosts and preset files see. A new float
// also needs its own read in next_voice_params, or its smoother is not advanced there and the
// voice gets nothing from it.
class KickParams : public plugin::ParamSet {
 public:
  // process reads this once per buffer, so a flip takes effect from the next buffer on. The switch
  // itself is a hard step; the fade comes from the mix weights that the dry line advances sample
  // by sample.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  // Sampled once per buffer like bypass. The dry signal is silence, so the difference between
  // output and dry is the generated kick itself: 0.5 against 0.0 stays 0.5.
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});
  // Stretches both envelopes, because their times are stored as fractions of it: a time of 0.08
  // falls at 36 ms with the default 450 ms, at 3.2 ms with 40 ms and at 160 ms with 2000 ms. The
  // voice follows the smoothed value, while the editor reads the plain value to draw the
  // envelopes, so the two can differ during a ramp.
  plugin::FloatParam& length = add_float({.id = "length",
                                          .name = "Length ms",
                                          .range = plugin::FloatRange::linear(40.0f, 2000.0f),
                                          .default_value = 450.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // Two octaves either way: in equal temperament 24 semitones multiply a frequency by 4 and -24
  // divide it by 4. The ramp runs in semitones, so the pitch glides evenly to the ear.
  plugin::FloatParam& tune = add_float({.id = "tune",
                                        .name = "Tune semitones",
                                        .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                        .smoother = plugin::Smoother::linear(20.0f)});
  // A bare amount without a unit, handed to the voice unscaled. A jump from 0 to 1 at 48 kHz
  // climbs by 1/960 a sample, since 20 ms are 960 samples.
  plugin::FloatParam& drive = add_float({.id = "drive",
                                         .name = "Drive",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .smoother = plugin::Smoother::linear(20.0f)});
  // The five pitch nodes share one range and go by position into the voice's pitch array, node 1
  // at index 0. They are smoothed in Hz, not in octaves: halfway through a ramp from 150 to 90 the
  // value is 120. The lower limit must stay above zero because the editor draws this envelope on a
  // logarithmic scale, where 0 Hz has no place.
  plugin::FloatParam& pitch0 = add_float({.id = "pitch0",
                                          .name = "Pitch node 1 Hz",
                                          .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                          .default_value = 150.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& pitch1 = add_float({.id = "pitch1",
                                          .name = "Pitch node 2 Hz",
                                          .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                          .default_value = 90.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // The default nodes fall in ever smaller steps, 150, 90, 60, 48 and 45 Hz, a fast drop that
  // settles into a nearly steady low tone. Nothing in the ranges forces a fall, so a user may also
  // make the pitch rise.
  plugin::FloatParam& pitch2 = add_float({.id = "pitch2",
                                          .name = "Pitch node 3 Hz",
                                          .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                          .default_value = 60.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& pitch3 = add_float({.id = "pitch3",
                                          .name = "Pitch node 4 Hz",
                                          .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                          .default_value = 48.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& pitch4 = add_float({.id = "pitch4",
                                          .name = "Pitch node 5 Hz",
                                          .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                          .default_value = 45.0f,
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // Amplitude nodes may reach 0, unlike the pitch nodes, which is why their envelope is drawn on a
  // linear scale. This node and node 5 name no default and take the one of the parameter
  // description.
  plugin::FloatParam& amp0 = add_float({.id = "amp0",
                                        .name = "Amplitude node 1",
                                        .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                        .smoother = plugin::Smoother::linear(20.0f)});
  // The peak of the default shape: full level here, then 0.8 and 0.3 at the next two nodes.
  plugin::FloatParam& amp1 = add_float({.id = "amp1",
                                        .name = "Amplitude node 2",
                                        .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                        .default_value = 1.0f,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& amp2 = add_float({.id = "amp2",
                                        .name = "Amplitude node 3",
                                        .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                        .default_value = 0.8f,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& amp3 = add_float({.id = "amp3",
                                        .name = "Amplitude node 4",
                                        .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                        .default_value = 0.3f,
                                        .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& amp4 = add_float({.id = "amp4",
                                        .name = "Amplitude node 5",
                                        .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                        .smoother = plugin::Smoother::linear(20.0f)});
  // Level, tune and pan of a click are read in that order into one entry of the voice's click
  // array, so the three must keep their meaning and sequence. The digit in the id ties them to
  // kNoiseSnap there and to index 0 of the editor's caption table.
  plugin::FloatParam& click0_level = add_float({.id = "click0_level",
                                                .name = "Noise snap level",
                                                .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                .default_value = 0.15f,
                                                .smoother = plugin::Smoother::linear(20.0f)});
  // Separate from the main tune parameter and read into its own field, with the same span of two
  // octaves up or down.
  plugin::FloatParam& click0_tune = add_float({.id = "click0_tune",
                                               .name = "Noise snap tune semitones",
                                               .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // Symmetric around 0, so the middle of the range is the balanced position.
  plugin::FloatParam& click0_pan = add_float({.id = "click0_pan",
                                              .name = "Noise snap pan",
                                              .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                              .smoother = plugin::Smoother::linear(20.0f)});
  // Second click: its three values go to the kMetalTick entry, and its detail knobs sit under the
  // editor's second caption.
  plugin::FloatParam& click1_level = add_float({.id = "click1_level",
                                                .name = "Metal tick level",
                                                .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                .default_value = 0.15f,
                                                .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& click1_tune = add_float({.id = "click1_tune",
                                               .name = "Metal tick tune semitones",
                                               .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                               .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& click1_pan = add_float({.id = "click1_pan",
                                              .name = "Metal tick pan",
                                              .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                              .smoother = plugin::Smoother::linear(20.0f)});
  // Third click, read into the kChirp entry. All three clicks start at the same level of 0.15,
  // well below the default amplitude peak of 1.0.
  plugin::FloatParam& click2_level = add_float({.id = "click2_level",
                                                .name = "Chirp level",
                                                .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                                .default_value = 0.15f,
                                                .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& click2_tune = add_float({.id = "click2_tune",
                                               .name = "Chirp tune semitones",
                                               .range = plugin::FloatRange::linear(-24.0f, 24.0f),
                                               .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& click2_pan = add_float({.id = "click2_pan",
                                              .name = "Chirp pan",
                                              .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                              .smoother = plugin::Smoother::linear(20.0f)});
  // Smoothed in decibels and converted to a factor afterwards by output_gain, so a ramp changes
  // the gain by equal ratios: halfway from 0 to 12 dB it is 6 dB, a factor of about 2.0, not the
  // 2.5 of a ramp in linear gain. The limits correspond to factors of about 0.063 and 3.98.
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output dB",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // Three times serve five nodes, so two nodes have no time parameter of their own. The limits
  // keep a time strictly inside the note: at 450 ms they are 0.45 ms and 449.55 ms, and the
  // default 0.02 is 9 ms.
  plugin::FloatParam& pitch_time1 = add_float({.id = "pitch_time1",
                                               .name = "Pitch time 1 / length",
                                               .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                               .default_value = 0.02f,
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // All three times have the same range, so the parameter set does not keep them in order;
  // automation can move this one below time 1.
  plugin::FloatParam& pitch_time2 = add_float({.id = "pitch_time2",
                                               .name = "Pitch time 2 / length",
                                               .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                               .default_value = 0.08f,
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // With the default length this falls at 135 ms, which leaves the remaining 315 ms for the slow
  // end of the pitch curve.
  plugin::FloatParam& pitch_time3 = add_float({.id = "pitch_time3",
                                               .name = "Pitch time 3 / length",
                                               .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                               .default_value = 0.3f,
                                               .smoother = plugin::Smoother::linear(20.0f)});
  // The amplitude times start at the same fractions as the pitch times, 0.02, 0.08 and 0.3, but
  // are independent parameters, so one curve can be reshaped without moving the other.
  plugin::FloatParam& amp_time1 = add_float({.id = "amp_time1",
                                             .name = "Amplitude time 1 / length",
                                             .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                             .default_value = 0.02f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& amp_time2 = add_float({.id = "amp_time2",
                                             .name = "Amplitude time 2 / length",
                                             .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                             .default_value = 0.08f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& amp_time3 = add_float({.id = "amp_time3",
                                             .name = "Amplitude time 3 / length",
                                             .range = plugin::FloatRange::linear(0.001f, 0.999f),
                                             .default_value = 0.3f,
                                             .smoother = plugin::Smoother::linear(20.0f)});
};

}  // namespace brimholt::kick
