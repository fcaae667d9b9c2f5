// The stereo analyser's parameter set: forty rows in the order hosts and preset files list
// them. Every float range is linear; width, focus, rotation, balance, split and output are
// smoothed linearly over 20 ms, everything else takes its value at once. The choices the
// audio path reads: strength 0, 1, 2 (gain 0.5, 1, 1.5 on every departure from neutral),
// monitor 0..5 (stereo, mono, left, right, mid, side), measurement_source (0 input, 1
// processed) and envelope_mode (1 mean square, 0 absolute); the other choices steer the
// editor and the measurement view only. Persisted fields: "editor-state" only (the
// framework's). Values: [any thread] (the framework's atomics). Smoothers: [audio thread].
#pragma once

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "framework/plugin/param_set.h"

namespace brimholt::scope {

// The members are references bound by the add_ calls, and C++ runs member initialisers in
// declaration order. Moving a line therefore changes the order in which the rows are registered.
class ScopeParams : public plugin::ParamSet {
 public:
  // Also forces the audition route to 0, so monitor has no effect while this is on. The meters and
  // the capture keep running.
  plugin::BoolParam& bypass = add_bool({.id = "bypass", .name = "Bypass"});
  // Reaches both meters and the capture engine from a single read per block. The processor does
  // not get it, so the sound goes on unchanged while the display stands still.
  plugin::BoolParam& freeze = add_bool({.id = "freeze", .name = "Freeze display"});
  plugin::BoolParam& head_view = add_bool({.id = "head_view", .name = "Anatomical head", .default_value = true});
  // Becomes the settings' mode for kind 2 alone; the settings made on the audio thread keep mode
  // at 0.
  plugin::IntParam& stereo_plot = add_int({.id = "stereo_plot", .name = "Stereo plot", .range = {0, 1}});
  plugin::FloatParam& target_lufs = add_float({.id = "target_lufs",
                                               .name = "Target LUFS",
                                               .range = plugin::FloatRange::linear(-30.0f, -6.0f),
                                               .default_value = -14.0f,
                                               .unit = " LUFS"});
  // Taken once per block together with bypass and strength, so a change starts at a block boundary
  // and not in the middle of a glide step.
  plugin::BoolParam& delta = add_bool({.id = "delta", .name = "Delta"});

  // ---- the stereo image processor
  plugin::FloatParam& width = add_float({.id = "width",
                                         .name = "Width",
                                         .range = plugin::FloatRange::linear(0.0f, 2.0f),
                                         .default_value = 1.0f,
                                         .smoother = plugin::Smoother::linear(20.0f)});
  // The six smoothed rows, from width to output, advance together in process_chunk(), one step per
  // frame while any of them moves. A new smoothed row also has to join the list of smoothers
  // there, or its glide alone would not start the frame-by-frame path.
  plugin::FloatParam& focus = add_float({.id = "focus",
                                         .name = "Focus",
                                         .range = plugin::FloatRange::linear(0.0f, 1.0f),
                                         .smoother = plugin::Smoother::linear(20.0f)});
  // Handed to the processor in degrees, as rotation_deg.
  plugin::FloatParam& rotation = add_float({.id = "rotation",
                                            .name = "Rotation",
                                            .range = plugin::FloatRange::linear(-90.0f, 90.0f),
                                            .unit = "°",
                                            .smoother = plugin::Smoother::linear(20.0f)});
  plugin::FloatParam& balance = add_float({.id = "balance",
                                           .name = "Balance",
                                           .range = plugin::FloatRange::linear(-1.0f, 1.0f),
                                           .smoother = plugin::Smoother::linear(20.0f)});
  // Belongs to the processor; low_split and high_split are separate and go to the measurement
  // only. The glide is linear in Hz: 150 to 350 Hz takes 960 frames at 48 kHz, about 0.21 Hz a
  // frame.
  plugin::FloatParam& split = add_float({.id = "split",
                                         .name = "Focus / width split",
                                         .range = plugin::FloatRange::linear(20.0f, 1000.0f),
                                         .default_value = 150.0f,
                                         .unit = " Hz",
                                         .smoother = plugin::Smoother::linear(20.0f)});
  // The smoother runs in decibels and output_gain() converts each step, so a fade is even in dB
  // and not in linear gain. The ends of the range are factors of about 0.063 and 3.98.
  plugin::FloatParam& output = add_float({.id = "output",
                                          .name = "Output",
                                          .range = plugin::FloatRange::linear(-24.0f, 12.0f),
                                          .unit = " dB",
                                          .smoother = plugin::Smoother::linear(20.0f)});
  // Not smoothed: the new value holds from the first frame of the next block.
  plugin::IntParam& strength = add_int({.id = "strength", .name = "Strength", .range = {0, 2}, .default_value = 1});
  // Passed on as the route of audition_block(), which comes after the meters and the capture, so
  // listening to another route does not alter what is measured.
  plugin::IntParam& monitor = add_int({.id = "monitor", .name = "Audition", .range = {0, 5}});
  // Selects the signal for the capture engine only; the two meters always cover the input and the
  // processed signal. A change resets the capture.
  plugin::IntParam& measurement_source =
      add_int({.id = "measurement_source", .name = "Measurement tap", .range = {0, 1}, .default_value = 1});

  // ---- the editor's layout
  plugin::IntParam& workspace = add_int({.id = "workspace", .name = "Workspace", .range = {0, 5}});
  // Counts only in workspace 2, where it indexes the four entries of kSpectrum: panel 2 shows kind
  // 6. The range and the table have to grow together, since a higher value would be clamped to the
  // last entry.
  plugin::IntParam& spectrum_panel = add_int({.id = "spectrum_panel", .name = "Spectrum panel", .range = {0, 3}});
  // The same arrangement for workspace 3 and kDynamics, where panel 2 shows kind 9.
  plugin::IntParam& dynamics_panel = add_int({.id = "dynamics_panel", .name = "Dynamics panel", .range = {0, 3}});

  // ---- the measurement (capture engine and view)
  plugin::FloatParam& window_ms = add_float({.id = "window_ms",
                                             .name = "Capture / statistics window",
                                             .range = plugin::FloatRange::linear(10.0f, 1000.0f),
                                             .default_value = 100.0f,
                                             .unit = " ms"});
  // Two decimals: the shortest text of a value over this range does not survive the trip
  // through the normalised position in single precision (8.05 would come back 8.050001).
  plugin::FloatParam& zoom = add_float({.id = "zoom",
                                        .name = "Display zoom",
                                        .range = plugin::FloatRange::linear(0.1f, 16.0f),
                                        .default_value = 1.0f,
                                        .format = plugin::formatters::rounded(2)});
  // Shares the settings' option field with align_source: this one fills it for kind 0, the other
  // for kind 8.
  plugin::IntParam& scope_trigger = add_int({.id = "scope_trigger", .name = "Scope trigger", .range = {0, 2}});
  // Supplies the mode for kind 0, a field that stereo_plot and envelope_mode fill for other kinds.
  plugin::IntParam& scope_overlay = add_int({.id = "scope_overlay", .name = "Scope lanes", .range = {0, 1}});
  // Percent here, a fraction in the settings and in the view: 25 goes out as 0.25, and a cursor
  // placed at 0.25 comes back as 25. Both conversions have to change together.
  plugin::FloatParam& cursor_a = add_float({.id = "cursor_a",
                                            .name = "Cursor A",
                                            .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                            .default_value = 25.0f});
  // Independent of cursor A: nothing here keeps the two in order, so code that takes the span
  // between them has to allow for B lying below A.
  plugin::FloatParam& cursor_b = add_float({.id = "cursor_b",
                                            .name = "Cursor B",
                                            .range = plugin::FloatRange::linear(0.0f, 100.0f),
                                            .default_value = 75.0f});
  // Goes out twice, as clip_threshold_db for every kind and as the general threshold for kind 11,
  // whose dragged line writes back here. The range runs past full scale: +6 dBFS is an amplitude
  // of about 2.
  plugin::FloatParam& clip_threshold = add_float({.id = "clip_threshold",
                                                  .name = "Clip sample threshold",
                                                  .range = plugin::FloatRange::linear(-24.0f, 6.0f),
                                                  .unit = " dBFS"});
  // Also sent both in its own field and, for kind 9, as the general threshold. The range starts at
  // 0.01, so the threshold stays above zero.
  plugin::FloatParam& flux_threshold = add_float({.id = "flux_threshold",
                                                  .name = "Flux onset threshold",
                                                  .range = plugin::FloatRange::linear(0.01f, 1.0f),
                                                  .default_value = 0.3f});
  plugin::FloatParam& cooldown_ms = add_float({.id = "cooldown_ms",
                                               .name = "Onset cooldown",
                                               .range = plugin::FloatRange::linear(10.0f, 2000.0f),
                                               .default_value = 100.0f,
                                               .unit = " ms"});
  // The range starts at 0.1 and the one for release at 1, so neither time can reach the settings
  // as zero.
  plugin::FloatParam& attack_ms = add_float({.id = "attack_ms",
                                             .name = "Follower attack",
                                             .range = plugin::FloatRange::linear(0.1f, 500.0f),
                                             .default_value = 10.0f,
                                             .unit = " ms"});
  plugin::FloatParam& release_ms = add_float({.id = "release_ms",
                                              .name = "Follower release",
                                              .range = plugin::FloatRange::linear(1.0f, 2000.0f),
                                              .default_value = 100.0f,
                                              .unit = " ms"});
  // Reaches the settings in two places: envelope_mode whatever the kind, and mode when kind 12 is
  // shown.
  plugin::IntParam& envelope_mode = add_int({.id = "envelope_mode", .name = "Follower", .range = {0, 1}});
  // The range ends at 2000 Hz, exactly where that of high_split begins. The low split can
  // therefore meet the high one but never pass it, and no further check is made; widening either
  // range would remove that guarantee.
  plugin::FloatParam& low_split = add_float({.id = "low_split",
                                             .name = "Low / mid split",
                                             .range = plugin::FloatRange::linear(20.0f, 2000.0f),
                                             .default_value = 250.0f,
                                             .unit = " Hz"});
  plugin::FloatParam& high_split = add_float({.id = "high_split",
                                              .name = "Mid / high split",
                                              .range = plugin::FloatRange::linear(2000.0f, 16000.0f),
                                              .default_value = 4000.0f,
                                              .unit = " Hz"});
  // Zero is a legal value here, unlike the follower times, so whatever uses smoothing_ms has to
  // accept it.
  plugin::FloatParam& smoothing = add_float({.id = "smoothing",
                                             .name = "Spectrum smoothing",
                                             .range = plugin::FloatRange::linear(0.0f, 2000.0f),
                                             .default_value = 200.0f,
                                             .unit = " ms"});
  plugin::BoolParam& peak_hold = add_bool({.id = "peak_hold", .name = "Spectrum peak hold"});
  plugin::FloatParam& range_db = add_float({.id = "range_db",
                                            .name = "Spectrum floor range",
                                            .range = plugin::FloatRange::linear(30.0f, 150.0f),
                                            .default_value = 90.0f,
                                            .unit = " dB"});
  // A signed offset, carried in the settings as intensity_db.
  plugin::FloatParam& intensity = add_float({.id = "intensity",
                                             .name = "Waterfall display offset",
                                             .range = plugin::FloatRange::linear(-30.0f, 30.0f),
                                             .unit = " dB"});
  plugin::FloatParam& time_seconds = add_float({.id = "time_seconds",
                                                .name = "Waterfall history",
                                                .range = plugin::FloatRange::linear(1.0f, 10.0f),
                                                .default_value = 5.0f,
                                                .unit = " s"});
  // The lower bound of 1 keeps the value positive, which the cast to an unsigned type in
  // analysis_settings() relies on.
  plugin::IntParam& max_lag =
      add_int({.id = "max_lag", .name = "Maximum alignment lag", .range = {1, 2048}, .default_value = 2048});
  // Read only for kind 8, through the option field; the settings for the audio thread leave that
  // field at 0.
  plugin::IntParam& align_source = add_int({.id = "align_source", .name = "Alignment channel", .range = {0, 2}});
  // Used for display alone: it becomes the threshold when kind 12 is shown, and the capture
  // engine's settings never carry it.
  plugin::FloatParam& envelope_threshold = add_float({.id = "envelope_threshold",
                                                      .name = "Follower display threshold",
                                                      .range = plugin::FloatRange::linear(-60.0f, 0.0f),
                                                      .default_value = -12.0f,
                                                      .unit = " dBFS"});

  // [any thread] The capture settings of the current (unsmoothed) values: 128 bins, the
  // cursors from percent to fractions, the view's module selectors (mode, option,
  // threshold) at 0 and the reference at 440 Hz; the rest one to one.
  analysis::AnalysisSettings analysis_settings() const;
};

}  // namespace brimholt::scope
