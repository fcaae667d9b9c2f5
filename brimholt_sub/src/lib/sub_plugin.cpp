#include "brimholt_sub/src/lib/sub_plugin.h"

#include <cmath>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_sub/src/lib/sub_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::sub {

namespace {

// The smoothers' present values.
HarmonicSettings current_settings(const SubParams& p) noexcept {
  return {.cutoff_hz = p.cutoff.smoothed.current(),
          .drive = p.drive.smoothed.current(),
          .second = p.second.smoothed.current(),
          .third = p.third.smoothed.current(),
          .amount = p.wet.smoothed.current()};
}

}  // namespace

SubPlugin::SubPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      params_(std::make_shared<SubParams>()),
      dry_(kDefaultSampleRate, 0),
      meter_(core::default_stereo_meter(SubPlugin::kDefaultSampleRate, readout_)),
      lanes_(std::make_shared<effects::SignalLanes>()),
      spectrum_(std::make_shared<effects::HarmonicSpectrumCapture>()),
      generator_(kDefaultSampleRate) {}

bool SubPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                           plugin::InitContext& context) {
  const float rate = config.sample_rate;
  generator_ = HarmonicGenerator(rate);
  dry_ = core::DelayLine(rate, 0);
  lanes_->set_sample_rate(rate);
  context.set_latency_samples(0);
  // The meter runs at the rate rounded half away from zero; a rate it refuses keeps the old
  // meter, and the rest stays prepared for the new rate.
  if (!core::prepare_stereo_meter(meter_, rate, readout_)) return false;
  return true;
}

void SubPlugin::reset() noexcept {
  generator_.clear();
  dry_.reset();
  meter_.reset();
  lanes_->clear();
  spectrum_->clear();
}

plugin::ProcessStatus SubPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                         plugin::ProcessContext&) noexcept {
  if (buffer.channels() < 2) {
    // Nothing is processed, metered or shown. Only what is not a normal number leaves as 0:
    // a host must never receive a NaN, an infinity or a subnormal from us.
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  SubParams& p = *params_;
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  const std::uint32_t frames = buffer.samples();
  // While no smoother moves every sample takes the values next() would return; otherwise
  // each sample advances every smoother one step.
  HarmonicSettings s = current_settings(p);
  float output_db = p.output.smoothed.current();
  const bool gliding = p.cutoff.smoothed.is_smoothing() || p.drive.smoothed.is_smoothing() ||
                       p.second.smoothed.is_smoothing() || p.third.smoothed.is_smoothing() ||
                       p.wet.smoothed.is_smoothing() || p.output.smoothed.is_smoothing();
  // The per-sample state in locals for the block (stores to the audio buffers and the views
  // could otherwise alias it, so it would be reloaded on every sample); written back after.
  HarmonicGenerator generator = generator_;
  core::DelayLine& dry_path = dry_;
  effects::SignalLanes& lanes = *lanes_;
  effects::HarmonicSpectrumCapture& spectrum = *spectrum_;
  float gain_db = output_db_;
  float gain = output_gain_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float x_left = left[i];
    const float x_right = right[i];
    if (gliding) {
      s.cutoff_hz = p.cutoff.smoothed.next();
      s.drive = p.drive.smoothed.next();
      s.second = p.second.smoothed.next();
      s.third = p.third.smoothed.next();
      s.amount = p.wet.smoothed.next();
      output_db = p.output.smoothed.next();
    }
    const StereoPair wet = generator.process({x_left, x_right}, s);
    if (!(output_db == gain_db)) {
      gain_db = output_db;
      gain = std::pow(10.0f, output_db / 20.0f);
    }

    // The dry path holds one frame and no delay: it serves the crossfades only.
    const core::StereoFrame dry = dry_path.push({x_left, x_right});
    const core::CrossfadeMix mix = dry_path.advance_mix(p.bypass.value(), p.delta.value());
    const float y_left = core::delay_output(wet.left * gain, dry.left, mix);
    const float y_right = core::delay_output(wet.right * gain, dry.right, mix);
    left[i] = y_left;
    right[i] = y_right;

    spectrum.push(x_left, s.amount * generator.taps().values[HarmonicTaps::kHarmonicsLeft]);
    generator.set_delivered_output(y_left);
    lanes.push_audio({x_left, x_right}, {y_left, y_right});
    lanes.push_detectors(generator.taps().values);
  }
  generator_ = generator;
  output_db_ = gain_db;
  output_gain_ = gain;
  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> SubPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to params, readout, spectrum and lanes, in that
  // order.
  auto editor = gui::create_editor<SubEditorHandles>(
      params_->editor_state, SubEditorHandles{params_, readout_, spectrum_, lanes_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, SubEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
  static_cast<gui::GuiEditor&>(*editor).set_minimum_size(kMinimumEditorSize);
  return editor;
}

}  // namespace brimholt::sub

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Sub";
    d.clap_id = "audio.brimholt.sub";
    d.clap_description =
        "Low-pass extraction \u2192 driven fundamental / second / third harmonics \u2192 additive wet mix. Amount 0 "
        "preserves dry.";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimSub000000000";
    d.vst3_subcategories = "Fx|Tools";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<sub::SubPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
