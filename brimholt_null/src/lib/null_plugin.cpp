#include "brimholt_null/src/lib/null_plugin.h"

#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_null/src/lib/null_editor.h"
#include "framework/plugin/log.h"

namespace brimholt::null {

NullPlugin::NullPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      params_(std::make_shared<NullParams>()),
      meter_(core::default_stereo_meter(NullPlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      dry_(kDefaultSampleRate, 0),
      lanes_(std::make_shared<effects::SignalLanes>()),
      residual_level_(std::make_shared<ResidualLevel>(0.0f)) {}

bool NullPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  const float rate = config.sample_rate;
  engine_ = NullEngine(rate);
  dry_ = core::DelayLine(rate, 0);
  lanes_->set_sample_rate(rate);
  context.set_latency_samples(0);
  if (!core::prepare_stereo_meter(meter_, rate, readout_)) return false;
  return true;
}

void NullPlugin::reset() noexcept {
  engine_.reset();
  dry_.reset();
  meter_.reset();
  lanes_->clear();
  residual_level_->store(0.0f, std::memory_order_relaxed);
}

float NullPlugin::output_gain(float db) noexcept {
  if (db != output_db_) {
    output_db_ = db;
    output_linear_ = std::pow(10.0f, db / 20.0f);
  }
  return output_linear_;
}

plugin::ProcessStatus NullPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                          plugin::ProcessContext&) noexcept {
  NullParams& p = *params_;
  const std::uint32_t frames = buffer.samples();
  if (buffer.channels() < 2) {
    // Unprocessed, unmetered and unshown (the framework keeps the smoothers in time). The
    // samples pass as they are, except that what is not a normal number leaves as 0, as
    // from the stereo path: a host is never handed a NaN or an infinity.
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  // The reference: the first auxiliary input's first two channels, while both reach.
  std::span<const float> reference_left;
  std::span<const float> reference_right;
  if (!aux.inputs.empty() && aux.inputs[0].channels.size() >= 2) {
    reference_left = aux.inputs[0].channels[0];
    reference_right = aux.inputs[0].channels[1];
  }
  const std::size_t reference_frames = std::min(reference_left.size(), reference_right.size());

  // The integer and switch parameters hold for the block: the framework splits blocks at
  // their changes.
  NullSettings settings;
  settings.delay = p.delay.value();
  settings.mode = p.mode.value();
  settings.delay_target = p.delay_target.value();
  const bool bypass = p.bypass.value();
  const bool delta = p.delta.value();

  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  effects::SignalLanes& lanes = *lanes_;
  const bool mono_meter = meter_.channel_count() == 1;
  ResidualLevel& residual_level = *residual_level_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const core::StereoFrame main{left[i], right[i]};
    settings.reference_gain_db = p.reference_gain.smoothed.next();
    settings.output_gain_db = p.output.smoothed.next();
    const std::optional<core::StereoFrame> reference =
        i < reference_frames ? std::optional(core::StereoFrame{reference_left[i], reference_right[i]}) : std::nullopt;
    const core::StereoFrame residual = engine_.process_frame(main, reference, settings);
    const float g = output_gain(settings.output_gain_db);

    // The dry tap is the raw, undelayed main frame: delta plays the processed signal minus
    // it (an intended Main delay included), bypass returns it.
    const core::StereoFrame dry = dry_.push(main);
    const core::CrossfadeMix mix = dry_.advance_mix(bypass, delta);
    const float out_left = core::delay_output(residual.left * g, dry.left, mix);
    const float out_right = core::delay_output(residual.right * g, dry.right, mix);
    left[i] = out_left;
    right[i] = out_right;

    const std::array<std::span<const float>, 2> slices{std::span<const float>(&left[i], 1),
                                                       std::span<const float>(&right[i], 1)};
    (void)meter_.process(std::span(slices.data(), mono_meter ? 1u : 2u));

    residual_level.store(engine_.rms() * g, std::memory_order_relaxed);
    Probes probes = engine_.probes();
    probes[kResidualLeft] *= g;
    probes[kResidualRight] *= g;
    lanes.push_audio({probes[kAlignedMainLeft], probes[kAlignedMainRight]}, {out_left, out_right});
    lanes.push_detectors(probes);
  }
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> NullPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, so closing it never frees
  // what the audio side uses.
  return create_null_editor(NullEditorHandles{params_, readout_, lanes_, residual_level_});
}

}  // namespace brimholt::null

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Null";
    d.clap_id = "audio.brimholt.null";
    d.clap_description =
        "Stereo reference null comparison with explicit 0\u20134096-sample alignment delay on selected Main/Reference "
        "path";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimNull00000000";
    d.vst3_subcategories = "Fx|Tools";
    AudioLayout layout;
    layout.aux_input_channels = {2};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<null::NullPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
