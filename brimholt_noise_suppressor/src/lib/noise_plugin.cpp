/*
 * Runs the suppressor engine in place over each stereo block and publishes what the editor shows.
 * The host's rate reaches the engine, the history and the meter in initialize; process then reads
 * the parameters, feeds the engine sample by sample and passes the results to the history, the
 * meter and the gain-reduction cell. The editor is given shared pointers to the parameters and
 * these records, not to the plug-in itself. The product description at the end carries the factory
 * that creates the plug-in.
 */
#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_noise_suppressor/src/ui/noise_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::noise {

// Members are initialised in declaration order, so readout_ must stay declared ahead of meter_,
// whose initialiser uses it.
NoiseSuppressorPlugin::NoiseSuppressorPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(NoiseSuppressorPlugin::kDefaultSampleRate, readout_)),
      params_(std::make_shared<NoiseSuppressorParams>()),
      history_(std::make_shared<SignalHistory>()),
      gain_reduction_(std::make_shared<GainReductionCell>()),
      engine_(kDefaultSampleRate) {}

bool NoiseSuppressorPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                                       plugin::InitContext& context) {
  const float rate = config.sample_rate;
  engine_ = NoiseSuppressorEngine(rate);
  history_->set_sample_rate(rate);
  // Must follow the engine's replacement, or the latency reported would be the old engine's frame
  // length.
  context.set_latency_samples(engine_.frame_length());
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  return true;
}

void NoiseSuppressorPlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
  gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
}

plugin::ProcessStatus NoiseSuppressorPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                                     plugin::ProcessContext&) noexcept {
  NoiseSuppressorParams& p = *params_;
  const std::uint32_t frames = buffer.samples();
  // Fewer than two channels: nothing is suppressed, metered or recorded. The samples pass as
  // they came, except that what is not a normal number leaves as 0, as from the stereo path.
  if (buffer.channels() < 2) {
    core::zero_samples_not_normal(buffer);
    // Without this store the editor would go on showing the reduction of the last stereo block.
    gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
    return plugin::ProcessStatus::normal();
  }

  SuppressorSettings s;
  s.attack_ms = p.mask_attack.value();
  s.release_ms = p.mask_release.value();
  s.bypass = p.bypass.value();
  s.delta = p.delta.value();
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  NoiseSuppressorEngine& engine = engine_;
  SignalHistory& history = *history_;
  float lowest_gain = 1.0f;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The smoother advances once per sample, so Suppress glides inside a block, while the four
    // settings read above hold for the whole block.
    s.suppress = p.suppress.smoothed.next();
    const core::StereoFrame out = engine.process_sample({left[i], right[i]}, s);
    left[i] = out.left;
    right[i] = out.right;
    // Gain and dry are read after process_sample, so that one history record describes a single
    // step of the engine.
    const float gain = engine.broadband_gain();
    const core::StereoFrame dry = engine.aligned_dry();
    history.push({dry.left, dry.right, out.left, out.right, gain});
    // fmin returns the other operand when one is NaN, so a NaN gain cannot become the lowest.
    // Starting from 1 keeps the cell at or below 0 dB.
    lowest_gain = std::fmin(gain, lowest_gain);
  }
  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);
  // The floor keeps log10 away from zero: a gain of 0 stores -200 dB instead of minus infinity,
  // and 0.5 stores about -6.02 dB. An empty block leaves the gain at 1 and stores 0 dB.
  gain_reduction_->db.store(20.0f * std::log10(std::max(lowest_gain, 1e-10f)), std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> NoiseSuppressorPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to every shared record.
  return gui::create_editor<NoiseEditorHandles>(
      params_->editor_state, NoiseEditorHandles{params_, readout_, gain_reduction_, history_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, NoiseEditorHandles& h) {
        noise_editor_frame(ui, setter, h);
      });
}

}  // namespace brimholt::noise

namespace brimholt::plugin {

const PluginDescription& product_description() {
  // Built once, on the first call, even if several threads arrive together; the returned reference
  // stays valid afterwards.
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "DR-9";
    d.clap_id = "audio.brimholt.noise-suppressor";
    d.clap_description =
        "Single-knob adaptive steady-noise and mains-hum reduction with aligned bypass and delta monitoring";
    d.clap_features = {"audio-effect", "filter", "utility"};
    d.vst3_class_id = "BrimNoiseSup0000";
    d.vst3_subcategories = "Fx|Filter";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<noise::NoiseSuppressorPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
