// The kick synthesiser plug-in (CLAP, VST3 and standalone alike): an instrument with no
// audio input and a stereo output that plays one monophonic kick voice whenever a note-on
// arrives or the editor asks for a note (audition, musical typing). It owns the parameter
// set, the voice, the dry line whose mixes give the bypass and delta fades (its dry input is
// always silence), the output meter and the records shared with the editor (meter readout,
// signal lanes, trigger request). Latency 0.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread].
#pragma once

#include <memory>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_kick/src/dsp/kick_voice.h"
#include "brimholt_kick/src/lib/kick_params.h"
#include "brimholt_kick/src/lib/trigger_request.h"
#include "framework/plugin/plugin.h"

namespace brimholt::kick {

class KickPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;

  KickPlugin();

  plugin::Params& params() override { return *params_; }
  // Prepares the voice, the dry line and the lanes for the host rate and reports no
  // latency; then rebuilds the meter for the rounded rate. A meter the rate does not allow
  // is logged and initialize returns false with the previous meter kept.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Silences the voice (noise seed restored), the dry line, meter and lanes, and drops a
  // pending editor request.
  void reset() noexcept override;
  // Writes the voice into the first two channels. Notes take effect at their sample; the
  // last note-on of a sample wins, an editor request of the same sample overrides it.
  // A buffer with fewer than two channels is left as it is.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<KickParams>& kick_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<effects::SignalLanes>& lanes() const { return lanes_; }
  const std::shared_ptr<TriggerRequest>& trigger_request() const { return trigger_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const KickVoice& voice() const { return voice_; }

 private:
  float output_gain(float db) noexcept;

  std::shared_ptr<core::MeterReadout> readout_;  // before the meter, which holds it
  std::shared_ptr<KickParams> params_;
  core::OutputMeter meter_;
  core::DelayLine dry_;
  KickVoice voice_;
  std::shared_ptr<effects::SignalLanes> lanes_;
  std::shared_ptr<TriggerRequest> trigger_;

  // The last output gain converted, so a steady gain costs no power function.
  float output_db_ = 0.0f;
  float output_linear_ = 1.0f;
};

// Reads one sample's smoothed value of every float parameter (advancing each smoother once),
// in declaration order.
void next_voice_params(KickParams& p, KickVoiceParams& out) noexcept;

}  // namespace brimholt::kick
