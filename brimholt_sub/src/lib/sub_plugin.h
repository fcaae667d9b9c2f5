// The sub plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the harmonic
// generator, the one-frame dry path with its bypass and delta crossfades, the output meter
// and the records shared with the editor (meter readout, harmonic spectrum capture, signal
// lanes), prepares them for the host rate and runs them over every block, one sample at a
// time.
// Ports: stereo main input and output, no auxiliary input, no MIDI, no latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <memory>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_effects/src/lib/harmonic_spectrum.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_sub/src/lib/harmonic_generator.h"
#include "brimholt_sub/src/lib/sub_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::sub {

class SubPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;

  SubPlugin();

  plugin::Params& params() override { return *params_; }
  // Re-creates the generator and the dry path for the host rate, re-rates the lanes and
  // reports no latency, then rebuilds the meter; when the meter cannot run at the rate the
  // failure is logged, the old meter stays (the rest is already done) and the result is false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Clears the generator's memories, the dry path (its crossfades take their targets on the
  // next sample), the meter, the lanes and the spectrum capture.
  void reset() noexcept override;
  // Processes the first two channels in place; a buffer with fewer channels is left as it
  // is, and neither the meter nor the views see it.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<SubParams>& sub_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<effects::HarmonicSpectrumCapture>& spectrum() const { return spectrum_; }
  const std::shared_ptr<effects::SignalLanes>& lanes() const { return lanes_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const core::DelayLine& dry() const { return dry_; }
  const HarmonicGenerator& generator() const { return generator_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  std::shared_ptr<SubParams> params_;
  core::DelayLine dry_;
  core::OutputMeter meter_;
  std::shared_ptr<effects::SignalLanes> lanes_;
  std::shared_ptr<effects::HarmonicSpectrumCapture> spectrum_;
  HarmonicGenerator generator_;

  // The linear output gain of the last output level seen (the power runs when it changes).
  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
};

}  // namespace brimholt::sub
