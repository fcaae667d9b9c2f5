// The transient shaper plug-in: shared records, initialize, reset, process and the editor.
#include "brimholt_whack/src/lib/whack_plugin.h"

#include <array>
#include <bit>
#include <cmath>
#include <span>

#include "brimholt_core/src/meter/product_meter.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_whack/src/ui/editor_frame_hook.h"
#include "framework/gui/editor.h"
#include "framework/plugin/log.h"

namespace brimholt::whack {

// Turns host audio into shaped audio one frame at a time: process gathers smoothed and switched
// parameter values into one ShaperControls, passes it with the input frame to the engine, and
// sends the result to the buffer, the waveform ring and the meter. The constructor makes every
// part usable at the default rate, and initialize moves them to the host's. The editor reaches the
// same parameters, readout and ring through shared pointers, never through the plug-in object.
// Plug-in formats find all this through product_description, whose create function makes the
// instances.
std::uint8_t choice_of(std::int32_t value) noexcept {
  if (value == 0) return 0;
  if (value == 1) return 1;
  return 2;
}

// Members are built in declaration order, not in the order written here, so readout_ must stay
// declared ahead of meter_, whose initializer uses it.
WhackPlugin::WhackPlugin()
    : readout_(std::make_shared<core::MeterReadout>()),
      meter_(core::default_stereo_meter(WhackPlugin::kDefaultSampleRate, readout_)),
      engine_(kDefaultSampleRate),
      params_(std::make_shared<WhackParams>()),
      waveform_(std::make_shared<pulse::WaveformBuffer>(kDefaultSampleRate)) {}

bool WhackPlugin::initialize(const plugin::AudioLayout&, const plugin::BufferConfig& config,
                             plugin::InitContext& context) {
  const float rate = config.sample_rate;
  // The meter goes first because it is the step that can fail: returning here leaves the engine
  // and the ring at their earlier rate.
  if (!core::prepare_stereo_meter(meter_, rate, readout_,
                                  {.floor_hz = 16, .failure = "Failed to initialize OutputMeter"}))
    return false;
  engine_ = TransientEngine(rate);
  waveform_->set_sample_rate(rate);
  context.set_latency_samples(0);
  return true;
}

// The cached pair output_db_ and output_gain_ may survive a reset, since the gain depends on the
// level alone and not on past audio.
void WhackPlugin::reset() noexcept {
  engine_.reset();
  meter_.reset();
}

plugin::ProcessStatus WhackPlugin::process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers&,
                                           plugin::ProcessContext&) noexcept {
  WhackParams& p = *params_;
  const std::uint32_t channels = buffer.channels();
  // A null pointer stands for an absent channel: it is read as 0 below and its result is not
  // written back.
  float* const left = channels > 0 ? buffer.channel(0) : nullptr;
  float* const right = channels > 1 ? buffer.channel(1) : nullptr;

  ShaperControls c;
  // Each smoother advances exactly once per frame; a second next() in the same frame would make
  // that ramp run twice as fast.
  for (std::uint32_t i = 0; i < buffer.samples(); ++i) {
    c.attack = p.attack.smoothed.next();
    c.attack_duration_ms = p.attack_duration.smoothed.next();
    c.sustain = p.sustain.smoothed.next();
    c.sustain_duration_ms = p.sustain_duration.smoothed.next();
    c.sensitivity = p.sensitivity.smoothed.next();
    c.mix = p.mix.smoothed.next();
    // 10^(dB / 20) of the smoothed level, recomputed only when the level moves (the same value
    // either way).
    const float output_db = p.output.smoothed.next();
    // Comparing bits lets a NaN level match itself, so it does not call pow on every frame. The
    // initial pair, 0 dB and gain 1, already agrees; a move to -6 dB gives 10^-0.3, about 0.501.
    if (std::bit_cast<std::uint32_t>(output_db) != std::bit_cast<std::uint32_t>(output_db_)) {
      output_db_ = output_db;
      output_gain_ = std::pow(10.0f, output_db / 20.0f);
    }
    c.output_gain = output_gain_;
    // Choices and switches are read afresh for each frame without a smoother, so a change can take
    // effect in the middle of a block.
    c.attack_shape = choice_of(p.attack_shape.value());
    c.sustain_shape = choice_of(p.sustain_shape.value());
    c.guard = choice_of(p.guard.value());
    c.delta = p.delta.value();
    c.bypass = p.bypass.value();

    const core::StereoFrame in{left ? left[i] : 0.0f, right ? right[i] : 0.0f};
    const core::StereoFrame out = engine_.process_frame(in, c);
    // Writing in place is fine because in already holds copies of both samples. For mono,
    // out.right skips the buffer but still reaches the ring and the meter.
    if (left) left[i] = out.left;
    if (right) right[i] = out.right;
    waveform_->push(in, out);
    const std::array<std::span<const float>, 2> frame{std::span<const float>(&out.left, 1),
                                                      std::span<const float>(&out.right, 1)};
    (void)meter_.process(frame);
  }
  return plugin::ProcessStatus::normal();
}

std::unique_ptr<plugin::Editor> WhackPlugin::editor(plugin::TaskExecutor&) {
  // The editor holds references of its own to the shared records, so closing it never frees
  // what the audio side uses.
  WhackEditorState state{params_, readout_, waveform_};
  return gui::create_editor<WhackEditorState>(
      params_->editor_state, std::move(state),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, WhackEditorState& s) {
        editor_frame_hook(ui, setter, s);
      });
}

}  // namespace brimholt::whack

namespace brimholt::plugin {

// The static is built on the first call, and concurrent first calls wait for it; the returned
// reference stays valid for later callers.
const PluginDescription& product_description() {
  static const PluginDescription description = [] {
    PluginDescription d;
    d.id = BRIMHOLT_PRODUCT_ID;
    d.name = "Brimholt Whack Peak";
    d.clap_id = "audio.brimholt.whack";
    d.clap_description = "A precision transient designer plugin";
    d.clap_features = {"audio-effect", "transient-shaper"};
    d.vst3_class_id = "BrimholtWhack000";
    d.vst3_subcategories = "Fx|Dynamics";
    d.audio_layouts = {AudioLayout{}};
    d.midi_input = false;
    d.create = [] { return std::make_unique<whack::WhackPlugin>(); };
    return d;
  }();
  return description;
}

}  // namespace brimholt::plugin
