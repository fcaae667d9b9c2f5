/*
 * Turns note events and editor requests into stereo kick audio one sample at a time. For a sample,
 * process settles whether a kick starts, advances the smoothers, renders the voice, applies the
 * output gain and the bypass and delta mix, and then feeds the finished sample to the meter and
 * the signal lanes. The editor shares the parameters, readout, lanes and trigger word with this
 * code and hands over its notes through that one atomic word. The plug-in's description for hosts
 * is built at the end.
 */
#include "brimholt_kick/src/lib/kick_plugin.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_kick/src/ui/kick_editor.h"
#include "framework/plugin/log.h"

namespace brimholt::kick {

// Must run exactly once per sample, also while no kick sounds. Two calls per sample would finish a
// 20 ms ramp in 10 ms.
void next_voice_params(KickParams& p, KickVoiceParams& out) noexcept {
  out.length = p.length.smoothed.next();
  out.tune = p.tune.smoothed.next();
  out.drive = p.drive.smoothed.next();
  out.pitch = {p.pitch0.smoothed.next(), p.pitch1.smoothed.next(), p.pitch2.smoothed.next(), p.pitch3.smoothed.next(),
               p.pitch4.smoothed.next()};
  out.amp = {p.amp0.smoothed.next(), p.amp1.smoothed.next(), p.amp2.smoothed.next(), p.amp3.smoothed.next(),
             p.amp4.smoothed.next()};
  out.clicks[kNoiseSnap] = {p.click0_level.smoothed.next(), p.click0_tune.smoothed.next(),
                            p.click0_pan.smoothed.next()};
  out.clicks[kMetalTick] = {p.click1_level.smoothed.next(), p.click1_tune.smoothed.next(),
                            p.click1_pan.smoothed.next()};
  out.clicks[kChirp] = {p.click2_level.smoothed.next(), p.click2_tune.smoothed.next(), p.click2_pan.smoothed.next()};
  out.output = p.output.smoothed.next();
  out.pitch_time = {p.pitch_time1.smoothed.next(), p.pitch_time2.smoothed.next(), p.pitch_time3.smoothed.next()};
  out.amp_time = {p.amp_time1.smoothed.next(), p.amp_time2.smoothed.next(), p.amp_time3.smoothed.next()};
}

KickPlugin::KickPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      params_(std::make_shared<KickParams>()),
      meter_(core::default_stereo_meter(KickPlugin::kDefaultSampleRate, readout_)),
      dry_(kDefaultSampleRate, 0),
      voice_(kDefaultSampleRate),
      lanes_(std::make_shared<effects::SignalLanes>()),
      trigger_(std::make_shared<TriggerRequest>(0)) {}

bool KickPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  const float rate = config.sample_rate;
  voice_.prepare(rate);
  dry_ = core::DelayLine(rate, 0);
  lanes_->set_sample_rate(rate);
  context.set_latency_samples(0);
  if (!core::prepare_stereo_meter(meter_, rate, readout_)) return false;
  return true;
}

void KickPlugin::reset() noexcept {
  voice_.reset();
  dry_.reset();
  meter_.reset();
  lanes_->clear();
  // Without this, a note asked for before the reset would sound on the first sample after it.
  trigger_->store(0, std::memory_order_release);
}

float KickPlugin::output_gain(float db) noexcept {
  // An exact comparison is enough, since it only has to spot an unchanged input. The initial pair
  // of 0 dB and 1.0 already agrees, so the cache is valid from the start; -6 dB gives about 0.501.
  if (db != output_db_) {
    output_db_ = db;
    output_linear_ = std::pow(10.0f, db / 20.0f);
  }
  return output_linear_;
}

plugin::ProcessStatus KickPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                          plugin::ProcessContext& context) noexcept {
  // Leaves before events, smoothers or the trigger word are touched, so an editor request keeps
  // waiting for a later buffer.
  if (buffer.channels() < 2) return plugin::ProcessStatus::normal();
  KickParams& p = *params_;
  const std::uint32_t frames = buffer.samples();
  const bool bypass = p.bypass.value();
  const bool delta = p.delta.value();
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  effects::SignalLanes& lanes = *lanes_;
  TriggerRequest& request = *trigger_;
  const bool mono_meter = meter_.channel_count() == 1;

  // Holds the first event not yet due: one with timing 10 stays here through samples 0 to 9. This
  // relies on events arriving in time order.
  std::optional<plugin::NoteEvent> pending = context.next_event();
  KickVoiceParams vp;
  for (std::uint32_t i = 0; i < frames; ++i) {
    KickTrigger trigger;
    // Every event due by this sample is taken; the last note-on with a velocity wins. Note
    // offs and silent note-ons never stop or shorten a kick.
    while (pending && pending->timing <= i) {
      if (pending->type == plugin::NoteEvent::Type::NoteOn && pending->velocity > 0.0f) {
        trigger.trigger = true;
        trigger.note = static_cast<std::uint8_t>(pending->note);
        trigger.velocity = pending->velocity;
      }
      pending = context.next_event();
    }
    // An editor request overrides a note-on of the same sample. (Reading first keeps the
    // exchange off the common path where nothing waits; the outcome is the same.)
    if (request.load(std::memory_order_relaxed) != 0) {
      // The exchange reads and clears in one step; a separate load and store could erase a word
      // the editor wrote in between. It also supplies the acquire ordering that the relaxed check
      // lacks.
      if (const auto asked = decode_trigger(request.exchange(0, std::memory_order_acq_rel))) {
        trigger.trigger = true;
        trigger.note = asked->note;
        trigger.velocity = asked->velocity;
      }
    }

    next_voice_params(p, vp);
    const StereoOut v = voice_.render(vp, trigger);
    const float g = output_gain(vp.output);

    const core::StereoFrame dry = dry_.push({0.0f, 0.0f});
    // Advanced once per sample and used for both channels, so left and right fade with the same
    // weights.
    const core::CrossfadeMix mix = dry_.advance_mix(bypass, delta);
    const float out_left = core::delay_output(v.left * g, dry.left, mix);
    const float out_right = core::delay_output(v.right * g, dry.right, mix);
    left[i] = out_left;
    right[i] = out_right;

    // One-sample views of the output just written, so the meter measures the signal after gain and
    // fades. A one-channel meter gets the left channel.
    const std::array<std::span<const float>, 2> slices{std::span<const float>(&left[i], 1),
                                                       std::span<const float>(&right[i], 1)};
    (void)meter_.process(std::span(slices.data(), mono_meter ? 1u : 2u));

    // The left and right slots are replaced by the delivered output, while the envelope and pitch
    // slots stay the voice's own and keep moving during bypass.
    std::array<float, kDetectorCount> detectors = voice_.detectors();
    detectors[kDetectorLeft] = out_left;
    detectors[kDetectorRight] = out_right;
    lanes.push_audio({0.0f, 0.0f}, {out_left, out_right});
    lanes.push_detectors(detectors);
  }
  // The trigger word is polled in process alone, so the plug-in has to keep being called even when
  // silent for an editor note to be heard.
  return plugin::ProcessStatus::keep_alive();
}

std::unique_ptr<plugin::Editor> KickPlugin::editor(plugin::TaskExecutor&) {
  return create_kick_editor(KickEditorHandles{params_, readout_, lanes_, trigger_});
}

}  // namespace brimholt::kick

namespace brimholt::plugin {

// The local static is built on the first call, thread-safely, and the returned reference stays
// valid until the program ends.
const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Kick";
    d.clap_id = "audio.brimholt.kick";
    d.clap_description =
        "Phase-reset one-shot instrument \u00b7 MIDI note 36 = envelope tuning \u00b7 velocity sensitive \u00b7 "
        "monophonic clean retrigger \u00b7 three original procedural clicks. Bypass is silence.";
    d.clap_features = {"instrument", "synthesizer", "drum"};
    // A VST3 class id is 16 bytes long, and hosts find the plug-in in saved projects by it, so it
    // must not change.
    d.vst3_class_id = "BrimKick00000000";
    d.vst3_subcategories = "Instrument|Synth";
    AudioLayout layout;
    layout.main_input_channels = 0;
    layout.main_output_channels = 2;
    d.audio_layouts = {layout};
    d.midi_input = true;
    d.create = [] { return std::make_unique<kick::KickPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
