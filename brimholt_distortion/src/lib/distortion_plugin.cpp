/*
 * Takes the host's buffer through the distortion engine in short runs, then hands the same output
 * frames back to the host, to a waveform ring and to an output meter. The constructor builds
 * everything for a default rate, and initialize rebuilds the rate-dependent parts before real
 * audio arrives. Parameters, ring and meter readout are shared records: process reads settings
 * from the first and feeds the other two, while the editor gets references to all three. The
 * product description supplies the factory through which plug-in instances are made.
 */
#include "brimholt_distortion/src/lib/distortion_plugin.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_distortion/src/ui/mod/editor_frame_hook.h"
#include "framework/plugin/log.h"

namespace brimholt::distortion {

// The meter takes readout_ as an argument, so readout_ has to stay declared before meter_ in the
// class: members are built in declaration order.
DistortionPlugin::DistortionPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(kDefaultSampleRate, readout_)),
      params_(std::make_shared<DistortionParams>()),
      waveform_(std::make_shared<WaveformCapture>()),
      engine_(kDefaultSampleRate) {}

bool DistortionPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                                  plugin::InitContext& context) {
  const float rate = config.sample_rate;
  // The step with a failure path comes first. Assigning the engine before it would leave engine
  // and meter at different rates after a refusal.
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  engine_ = DistortionEngine(rate);
  waveform_->set_sample_rate(rate);
  waveform_->clear();
  context.set_latency_samples(0);
  return true;
}

void DistortionPlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
  waveform_->clear();
}

plugin::ProcessStatus DistortionPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                                plugin::ProcessContext&) noexcept {
  DistortionParams& p = *params_;
  WaveformCapture& waveform = *waveform_;
  const std::uint32_t frames = buffer.samples();
  const std::uint32_t channels = buffer.channels();
  float* left = channels > 0 ? buffer.channel(0) : nullptr;
  float* right = channels > 1 ? buffer.channel(1) : nullptr;

  // Runs of at most kChunk frames: the engine writes into these, then the block, the
  // waveform ring and the meter take them.
  constexpr std::uint32_t kChunk = 256;
  std::array<float, kChunk> out_left;
  std::array<float, kChunk> out_right;
  // The last run may be shorter: 600 frames become runs of 256, 256 and 88.
  for (std::uint32_t start = 0; start < frames; start += kChunk) {
    const std::uint32_t n = std::min(kChunk, frames - start);
    const float* in_left = left ? left + start : nullptr;
    const float* in_right = right ? right + start : nullptr;
    // Switches and integers hold for the whole call (the framework splits blocks where they
    // change); while no smoother moves, neither do the settings.
    const bool gliding = p.smoothing();
    // Without a glide this one read serves the whole run. With one, next_settings replaces it
    // before each frame is processed.
    DistortionSettings s = p.current_settings();
    for (std::uint32_t i = 0; i < n; ++i) {
      if (gliding) s = p.next_settings();
      const StereoFrame in{in_left ? in_left[i] : 0.0f, in_right ? in_right[i] : 0.0f};
      const StereoFrame out = engine_.process(in, s);
      out_left[i] = out.left;
      out_right[i] = out.right;
      waveform.push(in, out);
    }
    if (left) std::copy_n(out_left.data(), n, left + start);
    if (right) std::copy_n(out_right.data(), n, right + start);
    // The meter reads the local arrays, not the host buffer, so it gets a right channel even when
    // the host has none.
    meter_.process_stereo(out_left.data(), out_right.data(), n);
  }
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> DistortionPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records.
  return create_distortion_editor(shared());
}

}  // namespace brimholt::distortion

namespace brimholt::plugin {

const PluginDescription& product_description() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Distortion";
    d.clap_id = "audio.brimholt.distortion";
    d.clap_description = "Three real distortion models, complementary multiband processing and static EQ";
    d.clap_features = {"audio-effect", "distortion"};
    d.vst3_class_id = "BrimDistortion00";
    d.vst3_subcategories = "Fx|Distortion";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<distortion::DistortionPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
