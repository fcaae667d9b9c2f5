#include "brimholt_gate/src/lib/gate_plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_gate/src/ui/gate_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/stereo_aux.h"

namespace brimholt::gate {

namespace {

float decibels_to_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

// The smoothers' present values, in the settings' order.
GateSettings current_settings(const GateParams& p) noexcept {
  GateSettings s;
  s.threshold_db = p.threshold.smoothed.current();
  s.range_db = p.range.smoothed.current();
  s.ratio = p.ratio.smoothed.current();
  s.attack_ms = p.attack.smoothed.current();
  s.hold_ms = p.hold.smoothed.current();
  s.release_ms = p.release.smoothed.current();
  s.output_db = p.output.smoothed.current();
  return s;
}

}  // namespace

GatePlugin::GatePlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(GatePlugin::kDefaultSampleRate, readout_)),
      dry_(kDefaultSampleRate, 0),
      params_(std::make_shared<GateParams>()),
      lanes_(std::make_shared<effects::SignalLanes>()),
      processor_(kDefaultSampleRate) {}

bool GatePlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  const float rate = config.sample_rate;
  processor_.initialize(rate);
  dry_ = core::DelayLine(rate, 0);
  lanes_->set_sample_rate(rate);
  context.set_latency_samples(0);
  // The meter runs at the rate rounded half away from zero, with no floor of its own: a
  // rate it refuses keeps the old meter.
  if (!core::prepare_stereo_meter(meter_, rate, readout_)) return false;
  return true;
}

void GatePlugin::reset() noexcept {
  processor_.reset();
  dry_.reset();
  meter_.reset();
  lanes_->clear();
}

plugin::ProcessStatus GatePlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                          plugin::ProcessContext&) noexcept {
  if (buffer.channels() < 2) {
    // Nothing is gated, metered or pushed into the lanes. The samples pass as they are,
    // except that what is not a normal number leaves as 0, as from the stereo path: a host
    // must never receive a NaN, an infinity or a subnormal from us.
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  // The sidechain reaches as far as both of the first auxiliary input's channels do.
  const plugin::StereoAux sidechain = plugin::first_stereo_aux(aux);
  const float* side_left = sidechain.left;
  const float* side_right = sidechain.right;
  const std::size_t side_frames = sidechain.frames;

  GateParams& p = *params_;
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  const std::uint32_t frames = buffer.samples();
  // While no smoother moves, every sample of the block takes the same values (what next()
  // would return); otherwise each sample takes the next smoothed value of each parameter.
  GateSettings s = current_settings(p);
  const bool gliding = p.threshold.smoothed.is_smoothing() || p.range.smoothed.is_smoothing() ||
                       p.ratio.smoothed.is_smoothing() || p.attack.smoothed.is_smoothing() ||
                       p.hold.smoothed.is_smoothing() || p.release.smoothed.is_smoothing() ||
                       p.output.smoothed.is_smoothing();
  // The per-sample state in locals for the block (stores to the audio buffers and the lanes
  // could otherwise alias it, so it would be reloaded on every sample); written back after.
  GateProcessor processor = processor_;
  core::DelayLine& dry_path = dry_;
  effects::SignalLanes& lanes = *lanes_;
  float output_db = output_db_;
  float output_gain = output_gain_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    GateSidechain side;
    // Samples that are not finite are read as 0: the dry path, the detector and the lanes
    // all see the same value.
    if (i < side_frames) side = {true, core::finite_or_zero(side_left[i]), core::finite_or_zero(side_right[i])};
    const float x_left = core::finite_or_zero(left[i]);
    const float x_right = core::finite_or_zero(right[i]);

    if (gliding) {
      s.threshold_db = p.threshold.smoothed.next();
      s.range_db = p.range.smoothed.next();
      s.ratio = p.ratio.smoothed.next();
      s.attack_ms = p.attack.smoothed.next();
      s.hold_ms = p.hold.smoothed.next();
      s.release_ms = p.release.smoothed.next();
      s.output_db = p.output.smoothed.next();
    }
    s.external = p.external.value();
    const GateOutput wet = processor.process(x_left, x_right, side, s);
    if (!(s.output_db == output_db)) {
      output_db = s.output_db;
      output_gain = decibels_to_gain(s.output_db);
    }

    // The dry path holds one frame and no delay: it serves the crossfades only.
    const core::StereoFrame dry = dry_path.push({x_left, x_right});
    const core::CrossfadeMix mix = dry_path.advance_mix(p.bypass.value(), p.delta.value());
    const float y_left = core::delay_output(wet.left * output_gain, dry.left, mix);
    const float y_right = core::delay_output(wet.right * output_gain, dry.right, mix);
    left[i] = y_left;
    right[i] = y_right;

    processor.set_delivered_output(y_left);
    lanes.push_audio({x_left, x_right}, {y_left, y_right});
    lanes.push_detectors(processor.lane_values());
  }
  processor_ = processor;
  output_db_ = output_db;
  output_gain_ = output_gain;
  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> GatePlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to params, readout and lanes, in that order.
  return gui::create_editor<GateEditorHandles>(
      params_->editor_state, GateEditorHandles{params_, readout_, lanes_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, GateEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::gate

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Gate";
    d.clap_id = "audio.brimholt.gate";
    d.clap_description =
        "Stereo-linked downward expander with internal or externally routed peak detection, hold, and bounded "
        "attenuation.";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimGate00000000";
    d.vst3_subcategories = "Fx|Tools";
    AudioLayout layout;
    layout.aux_input_channels = {2};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<gate::GatePlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
