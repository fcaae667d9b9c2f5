/*
 * Connects the host's calls to the correction engine and the output meter. The constructor creates
 * the shared records once; initialize then swaps in an engine for the host rate that writes to
 * those same records, so an open editor keeps seeing live data. For each block, process copies the
 * parameters into one settings object, refreshes four smoothed values per frame, overwrites the
 * samples with the engine's output and meters what it delivers. The product description at the end
 * supplies the factory that hosts create instances through.
 */
#include "brim_tune/src/lib/tune_plugin.h"

#include <algorithm>
#include <cmath>

#include "brim_tune/src/editor/tune_editor.h"
#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/plugin/log.h"

namespace brimholt::tune {

namespace {

// The settings that change only between blocks: everything but the four smoothed values.
TuneSettings block_settings(const TuneParams& p) noexcept {
  // The four smoothed parameters are copied here too, at their unsmoothed values; process replaces
  // them before each tick.
  TuneSettings s;
  for (std::size_t n = 0; n < s.notes.size(); ++n) s.notes[n] = p.notes[n].get().value();
  s.key = p.key.value();
  s.scale = p.scale.value();
  s.retune_speed = p.retune_speed.value();
  s.note_transition = p.note_transition.value();
  s.correction_amount = p.correction_amount.value();
  s.flex_tune = p.flex_tune.value();
  s.humanize = p.humanize.value();
  s.formant = p.formant.value();
  s.mix = p.mix.value();
  s.output = p.output.value();
  s.vibrato_depth = p.vibrato_depth.value();
  s.vibrato_rate = p.vibrato_rate.value();
  s.vibrato_delay = p.vibrato_delay.value();
  s.mod_pitch_amt = p.mod_pitch_amt.value();
  s.mod_amplitude = p.mod_amplitude.value();
  s.mod_formant_amt = p.mod_formant_amt.value();
  s.lookahead = p.lookahead.value();
  s.hold = p.hold.value();
  s.transpose = p.transpose.value();
  s.bypass = p.bypass.value();
  s.delta = p.delta.value();
  s.scale_detect = p.scale_detect.value();
  s.chromatic = p.chromatic.value();
  s.use_scale = p.use_scale.value();
  return s;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here. params_
// has to come before scale_result_, readout_ before meter_, and display_ and scale_result_ before
// engine_, because each later one reads the earlier.
TunePlugin::TunePlugin()
    : display_(std::make_shared<TuneDisplay>()),
      params_(std::make_shared<TuneParams>()),
      scale_result_(params_->scale_result),
      readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(TunePlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate, display_, scale_result_) {}

bool TunePlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  // fmax ignores a NaN operand, so a rate of NaN, like one of 0, becomes 8000.
  const float rate = std::fmax(config.sample_rate, kLowestSampleRate);
  engine_ = TuneEngine(rate, display_, scale_result_);
  // Asked after the rebuild, so the figure belongs to the new rate and not to the previous engine.
  context.set_latency_samples(static_cast<std::uint32_t>(engine_.total_latency()));
  return core::prepare_stereo_meter(meter_, rate, readout_,
                                    {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"});
}

void TunePlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
}

plugin::ProcessStatus TunePlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                          plugin::ProcessContext&) noexcept {
  const std::uint32_t channels = buffer.channels();
  // Leaves before channel(0) is requested, since there is no such channel.
  if (channels == 0) return plugin::ProcessStatus::normal();
  TuneParams& p = *params_;
  TuneSettings s = block_settings(p);
  const std::uint32_t frames = buffer.samples();
  float* left = buffer.channel(0);
  float* right = channels >= 2 ? buffer.channel(1) : nullptr;
  TuneEngine& engine = engine_;
  // The smoothers advance once per frame even under bypass, so their ramps keep time with the
  // audio.
  for (std::uint32_t i = 0; i < frames; ++i) {
    s.correction_amount = p.correction_amount.smoothed.next();
    s.formant = p.formant.smoothed.next();
    s.mix = p.mix.smoothed.next();
    s.output = p.output.smoothed.next();
    // Both inputs are read before either output is written, which is what makes working in place
    // possible.
    const core::StereoFrame out = engine.tick({left[i], right ? right[i] : 0.0f}, s);
    left[i] = out.left;
    if (right) right[i] = out.right;
  }
  // The delivered block, metered as if frame by frame (a mono buffer's left channel twice).
  meter_.process_stereo(left, right ? right : left, frames);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> TunePlugin::editor(plugin::TaskExecutor&) {
  return create_tune_editor({display_, scale_result_, params_, readout_});
}

}  // namespace brimholt::tune

namespace brimholt::plugin {

const PluginDescription& product_description() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid; the language makes this initialisation thread-safe.
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Tune";
    d.clap_id = "audio.brimholt.tune";
    d.clap_description = "Realtime monophonic pitch correction";
    d.clap_features = {"audio-effect", "pitch-shifter"};
    // Exactly 16 characters, the size of a VST3 class ID. Hosts find the plug-in in saved projects
    // by it, so changing it breaks those projects.
    d.vst3_class_id = "BrimTunePitchFix";
    d.vst3_subcategories = "Fx|Pitch Shift";  // the main category first: hosts sort by it
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<tune::TunePlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
