#include "brimholt_bx4/src/lib/bx4_plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "brimholt_bx4/src/ui/bx4_editor.h"
#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/stereo_aux.h"

namespace brimholt::bx4 {

namespace {

// A cell's value in dB: 20 log10(max(x, 1e-10)), so silence reads -200 dB, never -inf.
float cell_db(float linear) noexcept { return 20.0f * std::log10(std::max(linear, 1e-10f)); }

}  // namespace

Bx4Plugin::Bx4Plugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(Bx4Plugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<Bx4Params>()),
      history_(std::make_shared<SignalHistory>()),
      gain_reduction_(std::make_shared<Bx4GainReductionCell>()),
      level_cells_(std::make_shared<Bx4LevelCells>()) {}

bool Bx4Plugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                           plugin::InitContext& context) {
  const float rate = config.sample_rate;
  engine_ = Bx4Engine(std::max(rate, 1000.0f));
  history_->set_sample_rate(rate);
  history_->restart();
  context.set_latency_samples(0);
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  return true;
}

void Bx4Plugin::reset() noexcept {
  engine_.reset();
  history_->restart();
  meter_.reset();
  gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
  level_cells_->input_rms_db.store(kFloorDb, std::memory_order_relaxed);
  level_cells_->output_rms_db.store(kFloorDb, std::memory_order_relaxed);
  level_cells_->detector_peak_db.store(kFloorDb, std::memory_order_relaxed);
}

plugin::ProcessStatus Bx4Plugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                         plugin::ProcessContext&) noexcept {
  // Fewer than two channels: nothing is compressed, metered or recorded and the cells stay as
  // they are. The samples pass as they came, except that what is not a normal number leaves
  // as 0, as from the stereo path: a host never receives a NaN, an infinity or a subnormal.
  if (buffer.channels() < 2) {
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  Bx4Params& p = *params_;
  const std::uint32_t frames = buffer.samples();
  const bool sidechain_active = p.sidechain_active.value();
  const bool bypass = p.bypass.value();
  const bool delta = p.delta.value();
  const std::int32_t hpf = p.sidechain_hpf.value();

  // The sidechain serves the whole block or none of it.
  const plugin::StereoAux sidechain = plugin::first_stereo_aux(aux);
  const float* side_left = sidechain.frames >= frames ? sidechain.left : nullptr;
  const float* side_right = sidechain.frames >= frames ? sidechain.right : nullptr;

  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  Bx4Engine& engine = engine_;
  SignalHistory& history = *history_;
  core::OutputMeter& meter = meter_;
  float lowest_gain = 1.0f;
  float highest_detector = 0.0f;
  Bx4Settings s;
  s.sidechain_hpf = hpf;
  s.sidechain_active = sidechain_active;
  s.bypass = bypass;
  s.delta = delta;
  // While no smoother moves, every sample takes the values next() would return.
  s.sidechain_mix = p.sidechain_mix.smoothed.current();
  s.threshold_db = p.threshold.smoothed.current();
  s.ratio = p.ratio.smoothed.current();
  s.attack_ms = p.attack.smoothed.current();
  s.release_ms = p.release.smoothed.current();
  s.makeup_db = p.makeup.smoothed.current();
  s.mix = p.mix.smoothed.current();
  const bool gliding = p.sidechain_mix.smoothed.is_smoothing() || p.threshold.smoothed.is_smoothing() ||
                       p.ratio.smoothed.is_smoothing() || p.attack.smoothed.is_smoothing() ||
                       p.release.smoothed.is_smoothing() || p.makeup.smoothed.is_smoothing() ||
                       p.mix.smoothed.is_smoothing();
  for (std::uint32_t i = 0; i < frames; ++i) {
    if (gliding) {
      s.sidechain_mix = p.sidechain_mix.smoothed.next();
      s.threshold_db = p.threshold.smoothed.next();
      s.ratio = p.ratio.smoothed.next();
      s.attack_ms = p.attack.smoothed.next();
      s.release_ms = p.release.smoothed.next();
      s.makeup_db = p.makeup.smoothed.next();
      s.mix = p.mix.smoothed.next();
    }

    // What is not a normal number is read as 0, by the engine and the history alike.
    const Bx4Frame in{core::zero_if_not_normal(left[i]), core::zero_if_not_normal(right[i])};
    std::optional<Bx4Frame> side;
    if (side_left) side = Bx4Frame{side_left[i], side_right[i]};
    const Bx4Frame out = engine.process(in, side, s);
    left[i] = out.left;
    right[i] = out.right;

    const float gain = engine.gain();
    history.push({in.left, in.right, out.left, out.right, gain});
    // Neither running value is ever NaN; a NaN detector level leaves the highest as it is.
    lowest_gain = gain < lowest_gain ? gain : lowest_gain;
    const float detector = engine.detector_level();
    highest_detector = detector > highest_detector ? detector : highest_detector;
  }

  // The delivered block, metered as if frame by frame.
  meter.process_stereo(left, right, frames);

  gain_reduction_->db.store(cell_db(lowest_gain), std::memory_order_relaxed);
  level_cells_->input_rms_db.store(cell_db(std::sqrt(engine.input_mean_square())), std::memory_order_relaxed);
  level_cells_->output_rms_db.store(cell_db(std::sqrt(engine.output_mean_square())), std::memory_order_relaxed);
  level_cells_->detector_peak_db.store(cell_db(highest_detector), std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> Bx4Plugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to every shared record.
  return gui::create_editor<Bx4EditorHandles>(
      params_->editor_state, Bx4EditorHandles{params_, readout_, level_cells_, gain_reduction_, history_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, Bx4EditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::bx4

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "BX-4";
    d.clap_id = "audio.brimholt.bx4";
    d.clap_description = "Analog-style VCA bus compressor with sidechain filter and parallel mix";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimBx4BusComp00";
    d.vst3_subcategories = "Fx|Dynamics";
    AudioLayout layout;
    layout.main_input_name = "Main Input";
    layout.aux_input_channels = {2};
    layout.aux_input_names = {"Sidechain"};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<bx4::Bx4Plugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
