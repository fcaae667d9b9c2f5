/*
 * Feeds stereo audio to a capture engine and an output meter, both built on records that the
 * editor is also handed, so results and reset requests cross between the two sides there. In a
 * block, settings and transport reach the engine first, then the frames go one by one to engine
 * and meter. Initialization rebuilds both for the host's rate on those same records, so handles
 * given out earlier stay valid.
 */
#include "brimholt_tuner/src/lib/tuner_plugin.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_tuner/src/lib/tuner_editor.h"
#include "framework/plugin/log.h"

namespace brimholt::tuner {
analysis::AnalysisSettings analysis_settings(const TunerParams& p, bool freeze) {
  analysis::AnalysisSettings s;
  s.bin_count = 128;
  s.max_lag = 2048;
  s.cursor_a = 0.25f;
  s.cursor_b = 0.75f;
  s.window_ms = p.window.value();
  s.zoom = 1.0f;
  s.mode = 0;
  // The variant's index goes through as it is, so the order of the source list in TunerParams is
  // part of this contract: choosing "Right" gives 2.
  s.option = static_cast<std::uint32_t>(p.source.value());
  s.reference_hz = p.reference.value();
  s.threshold = 0.0f;
  s.attack_ms = 10.0f;
  s.release_ms = 100.0f;
  s.low_split_hz = 250.0f;
  s.high_split_hz = 4000.0f;
  s.smoothing_ms = 200.0f;
  s.cooldown_ms = 100.0f;
  s.range_db = 90.0f;
  s.intensity_db = 0.0f;
  s.time_seconds = 5.0f;
  s.clip_threshold_db = 0.0f;
  s.flux_threshold = 0.3f;
  s.envelope_mode = 0;
  s.freeze = freeze;
  s.peak_hold = false;
  return s;
}

// Members initialize in declaration order, so shared_ and readout_ must stay declared above
// engine_ and meter_, which receive them here.
TunerPlugin::TunerPlugin()
    : shared_(analysis::AnalysisShared::create(kKind)),
      readout_(std::make_shared<core::MeterReadout>()),
      params_(std::make_shared<TunerParams>()),
      engine_(kDefaultSampleRate, kKind, shared_),
      meter_(core::default_stereo_meter(TunerPlugin::kDefaultSampleRate, readout_)) {}

bool TunerPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                             plugin::InitContext& context) {
  const float rate = config.sample_rate;
  // The meter comes first because it can refuse the rate: returning here leaves engine_ and
  // sample_rate_ untouched.
  if (!core::prepare_stereo_meter(meter_, rate, readout_, {.failure = "Cannot initialize analysis output meter"}))
    return false;
  engine_ = analysis::AnalysisEngine(rate, kKind, shared_);
  sample_rate_ = rate;
  context.set_latency_samples(0);
  return true;
}

// The tempo is kept, so without a host tempo the count restarts from beat 0 at the last known
// speed.
void TunerPlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
  beat_position_ = 0.0;
}

plugin::ProcessStatus TunerPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                           plugin::ProcessContext& context) noexcept {
  TunerParams& p = *params_;
  const std::uint32_t frames = buffer.samples();
  // Normal samples pass bit for bit; what is not a normal number leaves as 0, so a host is
  // never handed a NaN, an infinity or a subnormal (measured or not).
  core::zero_samples_not_normal(buffer);
  // Leaving before configure means parameter changes made during bypass reach the engine with the
  // first active block.
  if (p.bypass.value()) return plugin::ProcessStatus::normal();
  const bool freeze = p.freeze.value();
  engine_.configure(analysis_settings(p, freeze));

  const plugin::Transport& t = context.transport();
  // A missing, non-finite, zero or negative tempo leaves tempo_ at its last good value, which also
  // keeps the beat advance below finite.
  const bool tempo_valid = t.tempo && std::isfinite(*t.tempo) && *t.tempo > 0.0;
  if (tempo_valid) tempo_ = static_cast<float>(*t.tempo);
  const std::optional<double> host_beats = t.beat_position();
  // A position derived from seconds or samples counts only with a usable tempo.
  const bool position_valid = host_beats && std::isfinite(*host_beats) && (t.pos_beats || tempo_valid);
  const double position = position_valid ? *host_beats : beat_position_;
  // While frozen, the flag keeps the value it had before, in step with the held display.
  if (!freeze) shared_->transport_valid.store(t.playing && tempo_valid && position_valid, std::memory_order_relaxed);
  engine_.set_transport(tempo_, position);

  // With fewer than two channels there is no right pointer to read, and beat_position_ stays where
  // it was.
  if (buffer.channels() < 2) return plugin::ProcessStatus::normal();
  const float* left = buffer.channel(0);
  const float* right = buffer.channel(1);
  std::span<const float> aux_left, aux_right;
  // Without a two-channel first aux input both spans stay empty, so the bounds check in the loop
  // marks each frame as having no aux.
  if (!aux.inputs.empty() && aux.inputs[0].channels.size() >= 2) {
    aux_left = aux.inputs[0].channels[0];
    aux_right = aux.inputs[0].channels[1];
  }
  const bool mono_meter = meter_.channel_count() == 1;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const bool aux_present = i < aux_left.size() && i < aux_right.size();
    engine_.push_frame(left[i], right[i],
                       aux_present ? analysis::AuxFrame{true, aux_left[i], aux_right[i]} : analysis::AuxFrame{});
    // One-sample views let the meter advance in step with the engine; a one-channel meter is given
    // the left sample alone.
    const std::array<std::span<const float>, 2> slices{std::span<const float>(&left[i], 1),
                                                       std::span<const float>(&right[i], 1)};
    (void)meter_.process(std::span(slices.data(), mono_meter ? 1u : 2u));
  }
  // Counting from this block's start position makes the fallback continue from the host's last
  // one. At 120 bpm and 48000 Hz, 512 frames add 120 * 512 / (48000 * 60), about 0.0213 beats.
  beat_position_ =
      position + static_cast<double>(tempo_) * static_cast<double>(frames) / (static_cast<double>(sample_rate_) * 60.0);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> TunerPlugin::editor(plugin::TaskExecutor&) {
  return create_tuner_editor(TunerEditorHandles{params_, readout_, shared_, nullptr});
}

}  // namespace brimholt::tuner

namespace brimholt::plugin {

const PluginDescription& product_description() {
  // Built once on the first call, so the returned reference stays valid until the program ends.
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt TUNER";
    d.clap_id = "audio.brimholt.tuner";
    d.clap_description = "TUNER stereo analysis; unchanged normal audio, no activation";
    d.clap_features = {"audio-effect", "analyzer", "stereo"};
    // A VST3 class id is exactly 16 bytes, and hosts find the plug-in in saved projects by it, so
    // changing it orphans those projects.
    d.vst3_class_id = "BrimTuner0000000";
    d.vst3_subcategories = "Fx|Analyzer";
    AudioLayout layout;
    layout.main_input_name = "Main stereo";
    layout.main_output_name = "Unchanged stereo";
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<tuner::TunerPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
