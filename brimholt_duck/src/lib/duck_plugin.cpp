#include "brimholt_duck/src/lib/duck_plugin.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_duck/src/ui/duck_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"
#include "framework/plugin/stereo_aux.h"

namespace brimholt::duck {

namespace {

float decibels_to_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

// The smoothers' present values, in the settings' order.
DuckSettings current_settings(const DuckParams& p) noexcept {
  DuckSettings s;
  s.depth = p.depth.smoothed.current();
  s.mix = p.mix.smoothed.current();
  s.threshold_db = p.threshold.smoothed.current();
  s.nodes = {p.node0.smoothed.current(), p.node1.smoothed.current(), p.node2.smoothed.current(),
             p.node3.smoothed.current(), p.node4.smoothed.current()};
  s.output_db = p.output.smoothed.current();
  s.time1 = p.time1.smoothed.current();
  s.time2 = p.time2.smoothed.current();
  s.time3 = p.time3.smoothed.current();
  return s;
}

bool any_smoothing(const DuckParams& p) noexcept {
  return p.depth.smoothed.is_smoothing() || p.mix.smoothed.is_smoothing() || p.threshold.smoothed.is_smoothing() ||
         p.node0.smoothed.is_smoothing() || p.node1.smoothed.is_smoothing() || p.node2.smoothed.is_smoothing() ||
         p.node3.smoothed.is_smoothing() || p.node4.smoothed.is_smoothing() || p.output.smoothed.is_smoothing() ||
         p.time1.smoothed.is_smoothing() || p.time2.smoothed.is_smoothing() || p.time3.smoothed.is_smoothing();
}

void next_settings(DuckParams& p, DuckSettings& s) noexcept {
  s.depth = p.depth.smoothed.next();
  s.mix = p.mix.smoothed.next();
  s.threshold_db = p.threshold.smoothed.next();
  s.nodes = {p.node0.smoothed.next(), p.node1.smoothed.next(), p.node2.smoothed.next(), p.node3.smoothed.next(),
             p.node4.smoothed.next()};
  s.output_db = p.output.smoothed.next();
  s.time1 = p.time1.smoothed.next();
  s.time2 = p.time2.smoothed.next();
  s.time3 = p.time3.smoothed.next();
}

bool is_trigger(const plugin::NoteEvent& e) noexcept {
  return e.type == plugin::NoteEvent::Type::NoteOn && e.velocity > 0.0f;
}

}  // namespace

std::optional<double> block_beat_position(const plugin::Transport& t) noexcept {
  // A position that is not a number would make the phase NaN, and the free-running phase
  // would stay NaN once the transport stops: such a position counts as none.
  const std::optional<double> beats = t.beat_position();
  if (beats && !std::isfinite(*beats)) return std::nullopt;
  return beats;
}

DuckPlugin::DuckPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(DuckPlugin::kDefaultSampleRate, readout_)),
      dry_(kDefaultSampleRate, 0),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<DuckParams>()),
      lanes_(std::make_shared<effects::SignalLanes>()),
      tempo_cell_(std::make_shared<SharedCell>(kStartTempo)),
      detector_level_cell_(std::make_shared<SharedCell>(kSilentDetectorLevel)) {}

bool DuckPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  const float rate = config.sample_rate;
  engine_.prepare(rate);
  dry_ = core::DelayLine(rate, 0);
  lanes_->set_sample_rate(rate);
  context.set_latency_samples(0);
  // The meter runs at the rate rounded half away from zero, with no floor of its own: a
  // rate it refuses keeps the old meter.
  if (!core::prepare_stereo_meter(meter_, rate, readout_)) return false;
  return true;
}

void DuckPlugin::reset() noexcept {
  engine_.reset();
  dry_.reset();
  meter_.reset();
  lanes_->clear();
  tempo_cell_->store(kStartTempo, std::memory_order_relaxed);
  detector_level_cell_->store(kSilentDetectorLevel, std::memory_order_relaxed);
}

plugin::ProcessStatus DuckPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                          plugin::ProcessContext& context) noexcept {
  const plugin::Transport& transport = context.transport();
  double host_tempo = std::numeric_limits<double>::quiet_NaN();
  if (transport.tempo) {
    host_tempo = *transport.tempo;
    if (std::isfinite(host_tempo) && host_tempo > 0.0) tempo_cell_->store(host_tempo, std::memory_order_relaxed);
  }
  const std::optional<double> block_position = block_beat_position(transport);
  std::optional<plugin::NoteEvent> pending = context.next_event();

  if (buffer.channels() < 2) {
    // Nothing is ducked, metered or pushed into the lanes. The samples pass as they are,
    // except that what is not a normal number leaves as 0, as from the stereo path.
    core::zero_samples_not_normal(buffer);
    return plugin::ProcessStatus::normal();
  }

  // The auxiliary frame reaches as far as both of the first auxiliary input's channels do.
  const plugin::StereoAux aux_pair = plugin::first_stereo_aux(aux);
  const float* aux_left = aux_pair.left;
  const float* aux_right = aux_pair.right;
  const std::size_t aux_frames = aux_pair.frames;

  DuckParams& p = *params_;
  float* left = buffer.channel(0);
  float* right = buffer.channel(1);
  const std::uint32_t frames = buffer.samples();
  // While no smoother moves, every sample of the block takes the same values (what next()
  // would return); otherwise each sample takes the next smoothed value of each parameter.
  DuckSettings s = current_settings(p);
  const bool gliding = any_smoothing(p);
  s.mode = p.mode.value();
  s.division = p.division.value();
  s.external = p.detector_source.value() == 1;
  const double tempo = tempo_cell_->load(std::memory_order_relaxed);
  const double beats_per_second = tempo / 60.0;
  const double transport_rate = static_cast<double>(transport.sample_rate);

  // The per-sample state in locals for the block (stores to the audio buffers and the lanes
  // could otherwise alias it, so it would be reloaded on every sample); written back after.
  DuckEngine engine = engine_;
  core::DelayLine& dry_path = dry_;
  effects::SignalLanes& lanes = *lanes_;
  float output_db = output_db_;
  float output_gain = output_gain_;
  float detector_peak = 0.0f;
  for (std::uint32_t i = 0; i < frames; ++i) {
    // Every event due by this sample is taken; any Note On with a velocity above 0 among
    // them triggers (a Note On of velocity 0 is a Note Off).
    bool trigger = false;
    while (pending && pending->timing <= i) {
      trigger = trigger || is_trigger(*pending);
      pending = context.next_event();
    }
    DuckAux side;
    // Samples that are not finite are read as 0: the dry path, the detector and the lanes
    // all see the same value.
    if (i < aux_frames) side = {true, core::finite_or_zero(aux_left[i]), core::finite_or_zero(aux_right[i])};
    const float x_left = core::finite_or_zero(left[i]);
    const float x_right = core::finite_or_zero(right[i]);

    if (gliding) next_settings(p, s);
    double position = 0.0;
    bool has_position = false;
    if (block_position) {
      position = *block_position + static_cast<double>(i) / transport_rate * beats_per_second;
      has_position = std::isfinite(position);
    }
    const core::StereoFrame wet = engine.process(x_left, x_right, side, s, host_tempo, has_position, position, trigger);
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

    engine.set_delivered_output(y_left);
    lanes.push_audio({x_left, x_right}, {y_left, y_right});
    lanes.push_detectors(engine.lane_values());
    detector_peak = std::fmax(detector_peak, engine.envelope());
  }
  engine_ = engine;
  output_db_ = output_db;
  output_gain_ = output_gain;
  // The delivered block, metered as if frame by frame.
  meter_.process_stereo(left, right, frames);
  detector_level_cell_->store(20.0 * std::log10(std::fmax(static_cast<double>(detector_peak), 1e-10)),
                              std::memory_order_relaxed);
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> DuckPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, in this order: params,
  // readout, detector level, lanes, tempo.
  return gui::create_editor<DuckEditorHandles>(
      params_->editor_state, DuckEditorHandles{params_, readout_, detector_level_cell_, lanes_, tempo_cell_},
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, DuckEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::duck

namespace brimholt::plugin {

const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Duck";
    d.clap_id = "audio.brimholt.duck";
    d.clap_description =
        "Editable volume curve \u00b7 tempo retriggers or sidechain rising-edge / MIDI Note On \u00b7 auxiliary "
        "audio is detector-only.";
    d.clap_features = {"audio-effect", "utility"};
    d.vst3_class_id = "BrimDuck00000000";
    d.vst3_subcategories = "Fx|Tools";
    AudioLayout layout;
    layout.main_input_name = "This track";
    layout.aux_input_channels = {2};
    layout.aux_input_names = {"External trigger"};
    d.audio_layouts = {layout};
    d.midi_input = true;
    d.create = [] { return std::make_unique<duck::DuckPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
