/*
 * Connects the compressor engine to the host and to the editor. Preparing for a host rate replaces
 * the engine, restarts the history, reports the latency and readies the meter, and must come
 * before audio at that rate. Each block then turns the parameters into engine settings, compresses
 * the two channels in place, records every sample in the history, and afterwards feeds the meter
 * and publishes two block extremes in atomic cells. Blocks with a moving smoother run sample by
 * sample with fresh settings, the others in chunks under one set. The editor reads the same
 * records through shared pointers.
 */
#include "brimholt_lm7/src/lib/lm7_plugin.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_lm7/src/ui/lm7_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/stereo_aux.h"

namespace brimholt::lm7 {

namespace {

// A cell's value in dB: 20 log10(max(x, 1e-10)), so silence reads -200 dB, never -inf.
float cell_db(float linear) noexcept { return 20.0f * std::log10(std::max(linear, 1e-10f)); }

}  // namespace

// Members are initialised in the order the class declares them, so readout_ must stay declared
// before meter_, which is built from it. The engine runs at the default rate until initialize
// replaces it.
Lm7Plugin::Lm7Plugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(Lm7Plugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<Lm7Params>()),
      history_(std::make_shared<bx4::SignalHistory>()),
      gain_reduction_(std::make_shared<Lm7GainReductionCell>()),
      detector_(std::make_shared<Lm7DetectorCell>()) {}

bool Lm7Plugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                           plugin::InitContext& context) {
  const float rate = config.sample_rate;
  // A new engine rather than a reset: the cached attack and release coefficients are keyed by
  // their times alone, so they would stay wrong after a change of rate. This allocates, which
  // process must not do.
  engine_ = Lm7Engine(rate);
  history_->set_sample_rate(rate);
  history_->restart();
  // The engine counts latency in 64 bits and the host takes 32, so the cast saturates instead of
  // wrapping. At 44100 Hz the 10 ms are 441 samples.
  context.set_latency_samples(core::saturating_cast<std::uint32_t>(static_cast<double>(engine_.latency())));
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  return true;
}

void Lm7Plugin::reset() noexcept {
  engine_.reset();
  history_->restart();
  meter_.reset();
  // Relaxed order is enough, since each cell is a single value that announces no other data.
  gain_reduction_->db.store(0.0f, std::memory_order_relaxed);
  detector_->db.store(kFloorDb, std::memory_order_relaxed);
}

plugin::ProcessStatus Lm7Plugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                         plugin::ProcessContext&) noexcept {
  // Fewer than two channels: nothing is compressed, metered or recorded and the cells stay as
  // they are. What is not a normal number still leaves as 0: a host never receives a NaN, an
  // infinity or a subnormal from us.
  if (buffer.channels() < 2) {
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  Lm7Params& p = *params_;
  const std::uint32_t frames = buffer.samples();
  // The switches and integer choices are read once here, so a change to them takes effect at the
  // start of a block.
  Lm7Settings s;
  s.sidechain_filter_type = p.sidechain_filter_type.value();
  s.lookahead = static_cast<float>(p.lookahead.value());
  s.detection_mode = p.detection_mode.value();
  s.sidechain_active = p.sidechain_active.value();
  s.sidechain_eq = p.sidechain_eq.value();
  s.makeup_auto = p.makeup_auto.value();
  s.bypass = p.bypass.value();
  s.delta = p.delta.value();

  // The sidechain serves each sample that both of its channels reach.
  const plugin::StereoAux sidechain = plugin::first_stereo_aux(aux);
  const float* side_left = sidechain.left;
  const float* side_right = sidechain.right;
  const std::size_t side_frames = sidechain.frames;

  // While no smoother moves, every sample takes the values next() would return.
  s.sidechain_freq = p.sidechain_freq.smoothed.current();
  s.sidechain_q = p.sidechain_q.smoothed.current();
  s.sidechain_gain = p.sidechain_gain.smoothed.current();
  s.sidechain_mix = p.sidechain_mix.smoothed.current();
  s.threshold = p.threshold.smoothed.current();
  s.ratio = p.ratio.smoothed.current();
  s.attack = p.attack.smoothed.current();
  s.release = p.release.smoothed.current();
  s.knee = p.knee.smoothed.current();
  s.makeup = p.makeup.smoothed.current();
  s.mix = p.mix.smoothed.current();
  // One moving smoother is enough to send the whole block down the per-sample path, even if it
  // settles partway through.
  const bool gliding = p.sidechain_freq.smoothed.is_smoothing() || p.sidechain_q.smoothed.is_smoothing() ||
                       p.sidechain_gain.smoothed.is_smoothing() || p.sidechain_mix.smoothed.is_smoothing() ||
                       p.threshold.smoothed.is_smoothing() || p.ratio.smoothed.is_smoothing() ||
                       p.attack.smoothed.is_smoothing() || p.release.smoothed.is_smoothing() ||
                       p.knee.smoothed.is_smoothing() || p.makeup.smoothed.is_smoothing() ||
                       p.mix.smoothed.is_smoothing();

  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  Lm7Engine& engine = engine_;
  bx4::SignalHistory& history = *history_;
  // Starting at unity and at zero means an empty block publishes 0 dB of reduction and a level of
  // -200 dB.
  float lowest_gain = 1.0f;
  float highest_detector = 0.0f;
  // After each sample: its history record and the block's extremes (a NaN gain or level
  // leaves them as they are; neither starts as NaN).
  const auto record = [&](core::StereoFrame out, float detector) {
    // The engine has already delayed this pair by its latency, so it lines up with the output. It
    // belongs to the last sample run, so it must be read before the next one.
    const core::StereoFrame dry = engine.aligned_dry();
    const float gain = engine.gain();
    history.push({dry.left, dry.right, out.left, out.right, gain});
    lowest_gain = gain < lowest_gain ? gain : lowest_gain;
    highest_detector = detector > highest_detector ? detector : highest_detector;
  };
  if (gliding) {
    // Every sample its own settings.
    for (std::uint32_t i = 0; i < frames; ++i) {
      // All eleven smoothers advance exactly once per sample, which keeps their glides in step
      // with the audio.
      s.sidechain_freq = p.sidechain_freq.smoothed.next();
      s.sidechain_q = p.sidechain_q.smoothed.next();
      s.sidechain_gain = p.sidechain_gain.smoothed.next();
      s.sidechain_mix = p.sidechain_mix.smoothed.next();
      s.threshold = p.threshold.smoothed.next();
      s.ratio = p.ratio.smoothed.next();
      s.attack = p.attack.smoothed.next();
      s.release = p.release.smoothed.next();
      s.knee = p.knee.smoothed.next();
      s.makeup = p.makeup.smoothed.next();
      s.mix = p.mix.smoothed.next();
      Lm7SidechainInput side;
      if (i < side_frames) side = {true, side_left[i], side_right[i]};
      const core::StereoFrame out = engine.process({left[i], right[i]}, side, s);
      left[i] = out.left;
      right[i] = out.right;
      record(out, engine.detector_level());
    }
  } else {
    // One set of settings for the block: the engine runs it in chunks.
    for (std::uint32_t start = 0; start < frames; start += Lm7Engine::kChunk) {
      // The engine's chunk buffers hold kChunk values, so n must not exceed it: 150 frames run as
      // 64, 64 and 22.
      const std::size_t n = std::min<std::size_t>(Lm7Engine::kChunk, frames - start);
      // The test keeps the unsigned subtraction from wrapping once the sidechain has ended: with
      // 100 sidechain frames, the chunk at 64 gets 36 and the one at 128 gets 0.
      const std::size_t side = side_frames > start ? side_frames - start : 0;
      // Without a sidechain the pointers stay null and are never offset; the count is then what
      // keeps the engine from reading them. Output may overwrite input because the detector pass
      // reads the whole chunk before the first write.
      engine.process_chunk(left + start, right + start, side_left ? side_left + start : nullptr,
                           side_right ? side_right + start : nullptr, side, left + start, right + start, n, s, record);
    }
  }

  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);

  // The gain excludes makeup: a lowest gain of 0.5 shows as about -6 dB however loud the output
  // is.
  gain_reduction_->db.store(cell_db(lowest_gain), std::memory_order_relaxed);
  detector_->db.store(cell_db(highest_detector), std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> Lm7Plugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to every shared record.
  return gui::create_editor<Lm7EditorHandles>(
      params_->editor_state, Lm7EditorHandles{params_, readout_, history_, gain_reduction_, detector_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, Lm7EditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::lm7

namespace brimholt::plugin {

// Built on the first call and kept for the life of the module, so the returned reference stays
// valid; C++ makes that first initialisation thread-safe.
const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "LM-7";
    // Hosts find the plug-in in saved projects by this id and by the VST3 class id, so changing
    // either makes it a different plug-in to them.
    d.clap_id = "audio.brimholt.lm7";
    d.clap_description = "Clean digital compressor with lookahead and sidechain";
    d.clap_features = {"audio-effect", "utility"};
    // A VST3 class id is 16 bytes, and this text has exactly 16 characters.
    d.vst3_class_id = "BrimLm7Compressr";
    d.vst3_subcategories = "Fx|Dynamics";
    AudioLayout layout;
    layout.main_input_name = "Main Input";
    // Channel counts and names are matched by index, so a further auxiliary input needs an entry
    // in both lists.
    layout.aux_input_channels = {2};
    layout.aux_input_names = {"Sidechain"};
    d.audio_layouts = {layout};
    d.midi_input = false;
    d.create = [] { return std::make_unique<lm7::Lm7Plugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
