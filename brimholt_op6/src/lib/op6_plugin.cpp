#include "brimholt_op6/src/lib/op6_plugin.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_op6/src/ui/op6_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/stereo_aux.h"

namespace brimholt::op6 {

namespace {

// A cell's value in dB: 20 log10(max(x, 1e-10)), so silence reads -200 dB, never -inf.
float cell_db(float linear) noexcept { return 20.0f * std::log10(std::max(linear, kOp6LevelFloor)); }

}  // namespace

Op6Plugin::Op6Plugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(Op6Plugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<Op6Params>()),
      history_(std::make_shared<SignalHistory>()),
      gain_reduction_(std::make_shared<Op6GainReductionCell>()),
      detector_peak_(std::make_shared<Op6DetectorPeakCell>()) {}

bool Op6Plugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                           plugin::InitContext& context) {
  const float rate = config.sample_rate;
  engine_ = Op6Engine(std::fmax(rate, 1000.0f));  // a NaN rate runs at 1000 Hz
  history_->set_sample_rate(rate);
  history_->restart();
  context.set_latency_samples(0);
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  return true;
}

void Op6Plugin::reset() noexcept {
  engine_.reset();
  history_->restart();
  meter_.reset();
  gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
  detector_peak_->db.store(kFloorDb, std::memory_order_relaxed);
}

plugin::ProcessStatus Op6Plugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                         plugin::ProcessContext&) noexcept {
  // Fewer than two channels: nothing is levelled, metered or recorded (the framework moves the
  // smoothers on by the block). The samples pass as they came, except that what is not a
  // normal number leaves as 0, as from the stereo path.
  if (buffer.channels() < 2) {
    core::zero_samples_not_normal(buffer);
    gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
    detector_peak_->db.store(kFloorDb, std::memory_order_relaxed);
    return plugin::ProcessStatus::normal();
  }

  Op6Params& p = *params_;
  const std::uint32_t frames = buffer.samples();
  Op6Settings s;
  s.external_detector = p.external_detector.value();
  s.limit_mode = p.limit_mode.value();
  s.bypass = p.bypass.value();
  s.delta = p.delta.value();

  // The sidechain serves the samples that both channels of the first aux input reach.
  const plugin::StereoAux sidechain = plugin::first_stereo_aux(aux);
  const float* side_left = sidechain.left;
  const float* side_right = sidechain.right;
  const auto side_frames = static_cast<std::uint32_t>(std::min<std::size_t>(sidechain.frames, frames));

  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  Op6Engine& engine = engine_;
  SignalHistory& history = *history_;
  // While no smoother moves, every sample takes the values next() would return.
  s.peak_reduction = p.peak_reduction.smoothed.current();
  s.makeup_gain = p.makeup_gain.smoothed.current();
  s.saturation = p.saturation.smoothed.current();
  const bool gliding = p.peak_reduction.smoothed.is_smoothing() || p.makeup_gain.smoothed.is_smoothing() ||
                       p.saturation.smoothed.is_smoothing();
  float lowest_gain = 1.0f;  // 0 dB
  float highest_detector = 0.0f;
  // In runs of frames: first the detection of every frame of the run (it does not depend on
  // the cell, so its logarithms and powers overlap), then the cell, frame by frame.
  constexpr std::uint32_t kRun = 64;
  Op6Detection detections[kRun];
  float drives[kRun];
  for (std::uint32_t start = 0; start < frames; start += kRun) {
    const std::uint32_t n = std::min(kRun, frames - start);
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t i = start + j;
      if (gliding) s.peak_reduction = drives[j] = p.peak_reduction.smoothed.next();
      std::optional<core::StereoFrame> side;
      if (i < side_frames) side = core::StereoFrame{side_left[i], side_right[i]};
      detections[j] = op6_detect({left[i], right[i]}, side, s);
      const float detector = detections[j].level;  // never NaN
      highest_detector = detector > highest_detector ? detector : highest_detector;
    }
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t i = start + j;
      if (gliding) {
        s.peak_reduction = drives[j];
        s.makeup_gain = p.makeup_gain.smoothed.next();
        s.saturation = p.saturation.smoothed.next();
      }
      const core::StereoFrame in{core::finite_or_zero(left[i]), core::finite_or_zero(right[i])};
      const core::StereoFrame out = engine.process_detected(in, detections[j], s);
      left[i] = out.left;
      right[i] = out.right;
      const float gain = engine.gain();
      history.push({in.left, in.right, out.left, out.right, gain});
      // The dB of the lowest gain is the lowest dB (the logarithm is monotonic), so the
      // logarithm runs once per block.
      lowest_gain = gain < lowest_gain ? gain : lowest_gain;
    }
  }

  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);

  gain_reduction_->db.store(cell_db(lowest_gain), std::memory_order_relaxed);
  detector_peak_->db.store(cell_db(highest_detector), std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> Op6Plugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to every shared record.
  return gui::create_editor<Op6EditorHandles>(
      params_->editor_state, Op6EditorHandles{params_, readout_, gain_reduction_, history_, detector_peak_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, Op6EditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::op6

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "OP-6";
    d.clap_id = "audio.brimholt.op6";
    d.clap_description = "Classic opto compressor with a model of an optical attenuator cell";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimOp6Compressr";
    d.vst3_subcategories = "Fx|Dynamics";
    AudioLayout layout;
    layout.main_input_name = "Main Input";
    layout.aux_input_channels = {2};
    layout.aux_input_names = {"Sidechain"};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<op6::Op6Plugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
