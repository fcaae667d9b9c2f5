// The null utility plug-in (CLAP, VST3 and standalone alike): the main stereo signal on the
// main port, the reference on the first auxiliary port. It owns the parameter set, the
// alignment engine, the dry line for the bypass and delta crossfades, the output meter and
// the records shared with the editor (meter readout, signal lanes, residual level cell).
// The reported latency is 0 in every configuration, also while the Main path is delayed on
// purpose.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "brimholt_null/src/dsp/engine/null_engine.h"
#include "brimholt_null/src/lib/null_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::null {

// The linear stereo RMS of the delivered residual (output gain included), 0 when silent.
using ResidualLevel = std::atomic<float>;

class NullPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;

  NullPlugin();

  plugin::Params& params() override { return *params_; }
  // Re-creates the engine and the dry line for the host rate, tags the lanes with it and
  // reports no latency; then rebuilds the meter. A meter the rate does not allow is logged,
  // and initialize returns false with the previous meter kept.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  void reset() noexcept override;
  // Combines the first two main channels with the reference in place; a buffer with fewer
  // channels passes unprocessed (only samples that are not normal numbers become 0), with
  // nothing metered or shown. The reference is the first
  // auxiliary input when it has two channels, for the frames both of them reach; elsewhere
  // it is absent and the residual is the aligned main signal.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<NullParams>& null_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<effects::SignalLanes>& lanes() const { return lanes_; }
  const std::shared_ptr<ResidualLevel>& residual_level() const { return residual_level_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const NullEngine& engine() const { return engine_; }
  const core::DelayLine& dry_line() const { return dry_; }

 private:
  float output_gain(float db) noexcept;

  std::shared_ptr<core::MeterReadout> readout_;
  std::shared_ptr<NullParams> params_;
  core::OutputMeter meter_;
  NullEngine engine_;
  core::DelayLine dry_;
  std::shared_ptr<effects::SignalLanes> lanes_;
  std::shared_ptr<ResidualLevel> residual_level_;

  // The last output gain converted, so a steady gain costs no power function.
  float output_db_ = 0.0f;
  float output_linear_ = 1.0f;
};

}  // namespace brimholt::null
