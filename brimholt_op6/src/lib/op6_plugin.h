// The optical leveller plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the
// engine, the output meter and the records shared with the editor (meter readout, signal
// history, gain-reduction and detector cells), prepares them for the host rate and runs the
// engine over every block, one sample at a time.
// Ports: stereo main input ("Main Input") and output, one stereo auxiliary input
// ("Sidechain"), no MIDI, no latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_op6/src/dsp/op6_engine.h"
#include "brimholt_op6/src/lib/op6_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::op6 {

using bx4::SignalHistory;

inline constexpr float kFloorDb = -200.0f;

// 20 log10 of the lowest cell gain of the last block, in dB (0 or negative); 0 after reset.
struct Op6GainReductionCell {
  std::atomic<float> db{0.0f};
};

// 20 log10 of the largest detector level of the last block (floored at 1e-10), in dBFS;
// -200 after reset.
struct Op6DetectorPeakCell {
  std::atomic<float> db{kFloorDb};
};

class Op6Plugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  Op6Plugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the engine for max(rate, 1000), gives the history the rate as it is and a new
  // run, then rebuilds the meter for the rounded rate (at least 16 Hz); when the meter cannot
  // run there the failure is logged, the old meter stays and initialize returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Engine state, meter and history run back to their start; cells to 0 and -200 dB.
  void reset() noexcept override;
  // Levels the first two channels in place. A buffer with fewer than two channels passes
  // (only samples that are not normal numbers become 0), nothing is metered or recorded and
  // the cells read 0 and -200 dB. The sidechain serves each sample that both channels of the
  // first auxiliary input reach.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<Op6Params>& op6_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<SignalHistory>& history() const { return history_; }
  const std::shared_ptr<Op6GainReductionCell>& gain_reduction() const { return gain_reduction_; }
  const std::shared_ptr<Op6DetectorPeakCell>& detector_peak() const { return detector_peak_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const Op6Engine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  Op6Engine engine_;
  std::shared_ptr<Op6Params> params_;
  std::shared_ptr<SignalHistory> history_;
  std::shared_ptr<Op6GainReductionCell> gain_reduction_;
  std::shared_ptr<Op6DetectorPeakCell> detector_peak_;
};

}  // namespace brimholt::op6
