#include "brimholt_eq/src/lib/eq_plugin.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_eq/src/ui/editor_frame_hook.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::eq {

EqPlugin::EqPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(EqPlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<EqParams>()),
      dynamic_offsets_(std::make_shared<AppliedDynamicOffsets>()),
      telemetry_(std::make_shared<ResponseTelemetry>()),
      capture_(std::make_shared<CaptureBuffer>()) {}

bool EqPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config, plugin::InitContext&) {
  const float rate = config.sample_rate;
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  engine_.set_sample_rate(rate);
  capture_->restart(rate);
  engine_.reset();
  dynamic_offsets_->clear();
  engine_.publish_telemetry(*telemetry_);
  return true;
}

void EqPlugin::reset() noexcept {
  engine_.reset();
  capture_->restart();
  dynamic_offsets_->clear();
  engine_.publish_telemetry(*telemetry_);
  meter_.reset();
}

void EqPlugin::publish() noexcept {
  dynamic_offsets_->store_all(engine_.dynamic_gain_db());
  engine_.publish_telemetry(*telemetry_);
}

plugin::ProcessStatus EqPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                        plugin::ProcessContext&) noexcept {
  EqParams& p = *params_;
  const BlockControls controls{
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(p.active_bands_count.value(), 0)), kBandCount),
      p.bypass.value(), p.delta.value()};
  const std::uint32_t frames = buffer.samples();

  if (buffer.channels() < 2) {
    // Nothing is filtered, metered or captured (the framework keeps the smoothers in
    // time). The samples pass as they are, except that what is not a normal number
    // (infinite, NaN, subnormal) leaves as 0, as from the filtered path.
    core::zero_samples_not_normal(buffer);
    publish();
    return plugin::ProcessStatus::normal();
  }

  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  for (std::uint32_t start = 0; start < frames; start += kSlice) {
    const std::uint32_t n = std::min(kSlice, frames - start);
    float* l = left + start;
    float* r = right + start;
    std::copy_n(l, n, raw_left_.data());
    std::copy_n(r, n, raw_right_.data());
    engine_.process(p, controls, raw_left_.data(), raw_right_.data(), l, r, n);
    meter_.process_stereo(l, r, n);
    // The ring keeps the input as the filters saw it: a non-finite sample is stored as 0,
    // so the analyser keeps showing the signal around it.
    for (std::uint32_t i = 0; i < n; ++i) {
      raw_left_[i] = core::finite_or_zero(raw_left_[i]);
      raw_right_[i] = core::finite_or_zero(raw_right_[i]);
    }
    capture_->push_frames(raw_left_.data(), raw_right_.data(), l, r, 1.0f, n);
  }
  publish();
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> EqPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, so closing it never frees
  // what the audio side uses. Its state (analyser, view settings, reusable buffers) lives as
  // long as the editor.
  EqEditorState state(EqEditorHandles{params_, capture_, readout_, dynamic_offsets_, telemetry_});
  return gui::create_editor<EqEditorState>(
      params_->editor_state, std::move(state),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, EqEditorState& s) {
        editor_frame_hook(ui, setter, s);
      });
}

}  // namespace brimholt::eq

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt EQ";
    d.clap_id = "audio.brimholt.eq";
    d.clap_description =
        "Twelve-slot stereo dynamic equalizer with input/output spectra and calibrated amplitude distribution";
    d.clap_features = {"audio-effect", "equalizer"};
    d.vst3_class_id = "BrimholtEq000000";
    d.vst3_subcategories = "Fx|EQ";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<eq::EqPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
