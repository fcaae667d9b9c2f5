// The gate plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the gain
// computer, the dry path with its bypass and delta crossfades, the output meter and the
// records shared with the editor (meter readout, signal lanes), prepares them for the host
// rate and runs them over every block, one sample at a time.
// Ports: stereo main input and output, one stereo auxiliary input (the external detector),
// no MIDI, no latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <memory>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_gate/src/dsp/gate_processor.h"
#include "brimholt_gate/src/lib/gate_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::gate {

class GatePlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;

  GatePlugin();

  plugin::Params& params() override { return *params_; }
  // Re-rates the processor, the dry path and the lanes, then rebuilds the meter for the host
  // rate; when the meter cannot run there the failure is logged, the old meter stays and
  // initialize returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Opens the gate, clears the dry path (its crossfades jump to their targets on the next
  // sample), the meter and the lanes. The processor's rate and coefficient cache stay.
  void reset() noexcept override;
  // Gates the first two channels in place; a buffer with fewer channels passes ungated and
  // unmetered (only samples that are not normal numbers become 0). The external detector reads the first auxiliary input where it has two
  // channels that reach the sample; elsewhere the main input detects.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<GateParams>& gate_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<effects::SignalLanes>& lanes() const { return lanes_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const core::DelayLine& dry() const { return dry_; }
  const GateProcessor& processor() const { return processor_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  core::DelayLine dry_;
  std::shared_ptr<GateParams> params_;
  std::shared_ptr<effects::SignalLanes> lanes_;
  GateProcessor processor_;

  // The linear output gain of the last output level seen (the power runs when it changes).
  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
};

}  // namespace brimholt::gate
