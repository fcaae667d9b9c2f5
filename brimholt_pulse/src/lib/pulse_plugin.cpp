// The tremolo plug-in: shared records, initialize, reset, process and the editor.
#include "brimholt_pulse/src/lib/pulse_plugin.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_pulse/src/ui/editor_frame_hook.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::pulse {

namespace {

// Checks the range before the cast, because BeatDivision is stored in eight bits: a raw cast of
// 258 would wrap to 2 and pass as Quarter, while here it gives Whole, as does -1.
BeatDivision division_of(std::int32_t index) noexcept {
  return index >= 0 && index < kBeatDivisionCount ? static_cast<BeatDivision>(index) : BeatDivision::Whole;
}

LfoShape shape_of(std::int32_t index) noexcept {
  if (index == 1) return LfoShape::Triangle;
  if (index == 2) return LfoShape::Square;
  return LfoShape::Sine;
}

}  // namespace

BlockTransport read_block_transport(const plugin::Transport& t) noexcept {
  BlockTransport b;
  float tempo = kFallbackTempoBpm;
  // The presence test comes first because the later operands dereference the tempo. NaN, infinity
  // and exactly 1.0 leave host_tempo empty, and the 120 BPM fallback is used for the step only.
  if (t.tempo && std::isfinite(*t.tempo) && *t.tempo > 1.0) {
    // A tempo beyond the float range becomes infinity (a plain conversion would be undefined),
    // which the engine then does not take.
    constexpr double kMaxFloat = static_cast<double>(std::numeric_limits<float>::max());
    b.host_tempo = *t.tempo > kMaxFloat ? std::numeric_limits<float>::infinity() : static_cast<float>(*t.tempo);
    tempo = *b.host_tempo;
  }
  // Beats per second divided by samples per second: 120 BPM at 48000 Hz gives 120 / 2880000, so
  // one beat lasts 24000 samples. fmax returns its other operand for a NaN rate, which makes that
  // case 1000 Hz.
  b.beats_per_sample = static_cast<double>(tempo) / (60.0 * static_cast<double>(std::fmax(t.sample_rate, 1000.0f)));
  if (const auto beat = t.beat_position(); beat && std::isfinite(*beat)) {
    b.beat_valid = true;
    b.beat_position = *beat;
  }
  return b;
}

// Members are initialized in their declaration order, so readout_ must stay declared before
// meter_, which receives it here.
PulsePlugin::PulsePlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(PulsePlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<PulseParams>()),
      waveform_(std::make_shared<WaveformBuffer>(kDefaultSampleRate)) {}

bool PulsePlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                             plugin::InitContext& context) {
  const float rate = config.sample_rate;
  // The one step here that can fail goes first, so the early return leaves the engine and the
  // ring's rate unchanged.
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  // A new engine rather than a reset: reset keeps the old sample rate and square slew, both of
  // which depend on the host rate.
  engine_ = PulseEngine(rate);
  waveform_->set_sample_rate(rate);
  context.set_latency_samples(0);
  return true;
}

// The engine keeps its rate here, so processing can resume without another initialize.
void PulsePlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
}

plugin::ProcessStatus PulsePlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                           plugin::ProcessContext& context) noexcept {
  PulseParams& p = *params_;
  const BlockTransport transport = read_block_transport(context.transport());
  const std::uint32_t channels = buffer.channels();
  // A missing channel stays null. The loop then reads 0 for it and drops its output, so a mono
  // buffer never touches a second channel.
  float* const left = channels > 0 ? buffer.channel(0) : nullptr;
  float* const right = channels > 1 ? buffer.channel(1) : nullptr;

  PulseSettings s;
  s.beat_valid = transport.beat_valid;
  s.host_tempo = transport.host_tempo;
  for (std::uint32_t i = 0; i < buffer.samples(); ++i) {
    // Each smoother moves one step per next() call, so all four are called exactly once per
    // sample, even the rate while Sync is on; skipping one would stretch its ramp.
    s.rate_hz = p.rate.smoothed.next();
    s.depth = p.depth.smoothed.next();
    s.stereo_phase_deg = p.stereo_phase.smoothed.next();
    s.output_db = p.output.smoothed.next();
    s.sync = p.sync.value();
    s.division = division_of(p.division.value());
    s.shape = shape_of(p.shape.value());
    s.bypass = p.bypass.value();
    s.delta = p.delta.value();
    // Computed from the block start instead of by repeated addition, so rounding errors don't
    // build up. From beat 8.0 at 120 BPM and 48000 Hz, sample 480 lies at 8.02.
    s.beat_position = transport.beat_position + static_cast<double>(i) * transport.beats_per_sample;

    // The input is copied before the buffer is overwritten in place, since the ring needs both
    // input and output of the same frame.
    const core::StereoFrame in{left ? left[i] : 0.0f, right ? right[i] : 0.0f};
    const core::StereoFrame out = engine_.process(in, s);
    if (left) left[i] = out.left;
    if (right) right[i] = out.right;
    waveform_->push(in, out);
    // The meter takes one span per channel, so the frame is passed as two spans of length 1 that
    // point into `out`.
    const std::array<std::span<const float>, 2> frame{std::span<const float>(&out.left, 1),
                                                      std::span<const float>(&out.right, 1)};
    (void)meter_.process(frame);
  }
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> PulsePlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, so closing it never frees
  // what the audio side uses.
  PulseEditorState state{params_, readout_, waveform_};
  // The state moves into the editor, so the local is spent after this call; the frame callback
  // gets the editor's state by reference.
  return gui::create_editor<PulseEditorState>(
      params_->editor_state, std::move(state),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, PulseEditorState& s) {
        editor_frame_hook(ui, setter, s);
      });
}

}  // namespace brimholt::pulse

namespace brimholt::plugin {

const PluginDescription& product_description() {
  // Built once, on the first call, with the language's thread-safe static initialization; later
  // calls return the same object.
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Pulse";
    d.clap_id = "audio.brimholt.pulse";
    d.clap_description = "Harmonic & Amplitude Tremolo Plugin";
    d.clap_features = {"audio-effect", "tremolo", "stereo"};
    // A VST3 class ID is 16 bytes, and this text has exactly 16 characters. Hosts find the plug-in
    // in saved projects by its IDs, so changing one breaks those projects.
    d.vst3_class_id = "BrimholtPulse000";
    d.vst3_subcategories = "Fx|Modulation|Stereo";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<pulse::PulsePlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
