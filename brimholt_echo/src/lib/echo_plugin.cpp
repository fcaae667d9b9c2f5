/*
 * Connects the host to the delay engine. For each block, process reads the transport and the plain
 * parameters into one EchoControls, then works through runs of up to 256 frames: engine into
 * scratch arrays, then waveform ring, host buffer and meter. A run takes the engine's block call
 * when nothing changes within it, otherwise one call per frame. Afterwards it publishes tempo,
 * phase and delay for the editor, which shares these records by reference count. initialize must
 * precede processing at a new rate, since it rebuilds the engine and the meter. The product
 * description at the end lets the framework create the plug-in.
 */
#include "brimholt_echo/src/lib/echo_plugin.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_echo/src/dsp/engine/phrase_clock.h"
#include "brimholt_echo/src/ui/editor_frame_hook.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::echo {

namespace {

// An absent value stays absent, so a host that gives no sample position is not taken to be at
// sample 0.
template <class T>
std::optional<double> as_double(const std::optional<T>& v) {
  return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
}

// Copies without judging: tempo_valid and beat_grid decide later which fields are usable and which
// source of beats wins.
BlockTransport block_transport(const plugin::Transport& t) {
  BlockTransport b;
  b.tempo = t.tempo;
  b.position_beats = t.pos_beats;
  b.position_seconds = t.pos_seconds;
  b.position_samples = as_double(t.pos_samples);
  b.loop_start_beats = t.loop_start_beats;
  b.loop_end_beats = t.loop_end_beats;
  b.loop_start_seconds = t.loop_start_seconds;
  b.loop_end_seconds = t.loop_end_seconds;
  b.loop_start_samples = as_double(t.loop_start_samples);
  b.loop_end_samples = as_double(t.loop_end_samples);
  b.sample_rate = t.sample_rate;
  b.playing = t.playing;
  return b;
}

}  // namespace

EchoControls default_controls() noexcept { return EchoControls{}; }

// Members are built in the order the header declares them, so readout_ must stay declared before
// meter_, which uses it. The engine and the meter start at the default rate until initialize sets
// the real one.
EchoPlugin::EchoPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      params_(std::make_shared<EchoParams>()),
      meter_(core::default_stereo_meter(EchoPlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      waveform_(std::make_shared<WaveformCapture>()),
      display_(std::make_shared<EchoDisplayState>()) {}

bool EchoPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                            plugin::InitContext& context) {
  context.set_latency_samples(0);
  const double rate = static_cast<double>(config.sample_rate);
  // The step that can fail runs before the engine and the ring are touched.
  if (!core::prepare_stereo_meter(meter_, config.sample_rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  engine_ = EchoEngine(static_cast<float>(rate));
  waveform_->set_sample_rate(static_cast<float>(rate));
  // Frames captured at the old rate must not appear under the new one.
  waveform_->clear();
  return true;
}

void EchoPlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
  waveform_->clear();
  // -1 tells the editor there is no phase. trigger_count is left alone because the editor owns it.
  display_->phrase_phase.store(-1.0f, std::memory_order_relaxed);
}

plugin::ProcessStatus EchoPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                          plugin::ProcessContext& context) noexcept {
  EchoParams& p = *params_;
  EchoDisplayState& display = *display_;
  const std::uint32_t frames = buffer.samples();
  const std::uint32_t channels = buffer.channels();

  // 1. Transport, once per block.
  const plugin::Transport& transport = context.transport();
  const BlockTransport bt = block_transport(transport);
  const bool host_tempo_valid = tempo_valid(bt.tempo);
  // The engine's tempo is read before this block runs, so without a valid host tempo the grid
  // moves at the pace left by earlier processing.
  const BeatGrid grid = beat_grid(bt, engine_.tempo_bpm());

  // The plain values hold for the block: the framework splits blocks at their changes.
  EchoControls c = default_controls();
  c.host_tempo_valid = host_tempo_valid;
  // The 0 is only a filler; host_tempo_valid says whether to use the field.
  c.host_tempo = host_tempo_valid ? static_cast<float>(*bt.tempo) : 0.0f;
  c.time_ms = p.time.value();
  c.manual_bpm = p.manual_bpm.value();
  c.delay_start = p.delay_start.value();
  c.phrase_beats = p.phrase_beats.value();
  c.phrase_origin_beats = p.phrase_origin_beats.value();
  c.phrase_duration_ms = p.phrase_duration_ms.value();
  // Read once, so a restart requested during this block is picked up by the next one.
  c.trigger_count = display.trigger_count.load(std::memory_order_relaxed);
  c.sync = p.sync.value();
  c.ping_pong = p.ping_pong.value();
  c.bypass = p.bypass.value();
  c.delta = p.delta.value();
  c.manual_bpm_mode = p.manual_bpm_mode.value();
  c.phrase_clock_host = p.phrase_clock.value() == 1;
  c.playing = bt.playing;
  const std::int32_t division = p.division.value();
  // The bounds check precedes the narrowing, which would turn -1 into 255; an index out of range
  // becomes 0, a whole note.
  c.division = static_cast<std::uint8_t>(division >= 0 && division < 7 ? division : 0);

  // Null marks a missing channel: reads below replace it with silence and writes skip it.
  float* left = channels > 0 ? buffer.channel(0) : nullptr;
  float* right = channels > 1 ? buffer.channel(1) : nullptr;
  plugin::FloatParam* const smoothed[] = {
      &p.modulation_rate, &p.modulation_depth_ms, &p.feedback, &p.mix, &p.drive, &p.low_cut, &p.high_cut, &p.output};
  WaveformCapture& waveform = *waveform_;
  // Runs of at most kChunk frames: the engine writes into these, then the block, the waveform
  // ring and the meter take them.
  constexpr std::uint32_t kChunk = 256;
  std::array<float, kChunk> out_left;
  std::array<float, kChunk> out_right;
  for (std::uint32_t start = 0; start < frames; start += kChunk) {
    // The last run may be shorter: 600 frames make runs of 256, 256 and 88.
    const std::uint32_t n = std::min(kChunk, frames - start);
    const float* in_left = left ? left + start : nullptr;
    const float* in_right = right ? right + start : nullptr;
    // Checked again for each run, so once a ramp has ended the next run can use the block call.
    const bool held = std::none_of(std::begin(smoothed), std::end(smoothed),
                                   [](const plugin::FloatParam* f) { return f->smoothed.is_smoothing(); });
    if (held) {
      // No ramp runs: every value holds for the whole run.
      c.modulation_rate_hz = p.modulation_rate.smoothed.current();
      c.modulation_depth_ms = p.modulation_depth_ms.smoothed.current();
      c.feedback = p.feedback.smoothed.current();
      c.mix = p.mix.smoothed.current();
      c.drive = p.drive.smoothed.current();
      c.low_cut_hz = p.low_cut.smoothed.current();
      c.high_cut_hz = p.high_cut.smoothed.current();
      c.output_db = p.output.smoothed.current();
    }
    // The block call takes one set of controls for all n frames, so it fits neither ramps nor the
    // host clock, whose beat moves with each frame. The manual clock needs no beat, so the beat
    // fields stay unset here.
    if (held && !c.phrase_clock_host) {
      engine_.process_block(in_left, in_right, out_left.data(), out_right.data(), n, c);
    } else {
      // All eight smoothers advance exactly once per frame, which keeps their ramps in step with
      // the audio.
      for (std::uint32_t i = 0; i < n; ++i) {
        c.modulation_rate_hz = p.modulation_rate.smoothed.next();
        c.modulation_depth_ms = p.modulation_depth_ms.smoothed.next();
        c.feedback = p.feedback.smoothed.next();
        c.mix = p.mix.smoothed.next();
        c.drive = p.drive.smoothed.next();
        c.low_cut_hz = p.low_cut.smoothed.next();
        c.high_cut_hz = p.high_cut.smoothed.next();
        c.output_db = p.output.smoothed.next();
        // The grid counts from the start of the block, not of the run, hence start + i: the second
        // run begins at sample 256.
        const BeatPosition beat = beat_at(grid, start + i);
        c.beat_valid = beat.valid;
        c.beat_position = beat.beats;
        const core::StereoFrame out =
            engine_.process_frame({in_left ? in_left[i] : 0.0f, in_right ? in_right[i] : 0.0f}, c);
        out_left[i] = out.left;
        out_right[i] = out.right;
      }
    }
    // The ring takes the raw input and both outputs, also of a mono buffer; then the block.
    for (std::uint32_t i = 0; i < n; ++i)
      waveform.push({in_left ? in_left[i] : 0.0f, in_right ? in_right[i] : 0.0f}, {out_left[i], out_right[i]});
    // Must follow the pushes above: in_left and in_right point into this same buffer, so copying
    // first would put output in the ring as input.
    if (left) std::copy_n(out_left.data(), n, left + start);
    if (right) std::copy_n(out_right.data(), n, right + start);
    // The meter reads the scratch arrays and not the buffer, so it gets both sides even when the
    // buffer is mono.
    const std::array<std::span<const float>, 2> slices{std::span<const float>(out_left.data(), n),
                                                       std::span<const float>(out_right.data(), n)};
    (void)meter_.process(std::span(slices.data(), 2));
  }

  // 7. Publication and tail (an empty block uses the default controls).
  if (frames == 0) c = default_controls();
  display.tempo_bpm.store(engine_.tempo_bpm(), std::memory_order_relaxed);
  display.host_tempo_valid.store(host_tempo_valid ? 1u : 0u, std::memory_order_relaxed);
  display.phrase_phase.store(engine_.phrase_valid() ? engine_.phrase_phase() : -1.0f, std::memory_order_relaxed);
  // c still holds the controls of the last frame or run, so the delay shown and the tail below
  // match the end of the block.
  display.effective_delay_ms.store(delay_target_ms(c, engine_.tempo_bpm()), std::memory_order_relaxed);
  return plugin::ProcessStatus::tail(engine_.tail_samples(c));
}

std::unique_ptr<plugin::Editor> EchoPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, so closing it never frees
  // what the audio side uses.
  EchoEditorState state{params_, readout_, display_, waveform_};
  // The first callback installs the theme under this product's id, and the second passes the
  // parameter setter and the shared state to editor_frame_hook. The keyboard slot is not used.
  return gui::create_editor<EchoEditorState>(
      params_->editor_state, std::move(state),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, EchoEditorState& s) {
        editor_frame_hook(ui, setter, s);
      });
}

}  // namespace brimholt::echo

namespace brimholt::plugin {

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// C++ makes this one-time set-up thread-safe.
const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Echo";
    // Hosts find the plug-in in saved projects by this id and the VST3 class id, so changing
    // either one orphans existing sessions.
    d.clap_id = "audio.brimholt.echo";
    d.clap_description = "Stereo Filtered & Saturating Feedback Delay Plugin";
    d.clap_features = {"audio-effect", "delay", "stereo"};
    // A VST3 class id is 16 bytes, and this text is exactly 16 characters long.
    d.vst3_class_id = "BrimholtEcho0000";
    d.vst3_subcategories = "Fx|Delay|Stereo";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    // Each call makes a separate instance with its own parameters, engine and shared records.
    d.create = [] { return std::make_unique<echo::EchoPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
