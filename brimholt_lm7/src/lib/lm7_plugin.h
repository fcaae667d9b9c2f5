// The detailed compressor plug-in (CLAP, VST3 and standalone alike): owns the parameter set,
// the engine, the output meter and the records shared with the editor (meter readout, signal
// history, gain-reduction and detector cells), prepares them for the host rate and runs the
// engine over every block, one sample at a time.
// Ports: stereo main input ("Main Input") and output, one stereo auxiliary input
// ("Sidechain"), no MIDI. Latency: 10 ms of the host rate, rounded up to whole samples.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_lm7/src/dsp/engine/lm7_engine.h"
#include "brimholt_lm7/src/lib/lm7_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::lm7 {

inline constexpr float kFloorDb = -200.0f;

// 20 log10 of the lowest compressor gain of the last block, in dB (0 or negative); 0 after
// reset.
struct Lm7GainReductionCell {
  std::atomic<float> db{0.0f};
};

// 20 log10 of the largest detector level (peak or RMS) of the last block, in dBFS; -200
// after reset.
struct Lm7DetectorCell {
  std::atomic<float> db{kFloorDb};
};

class Lm7Plugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  Lm7Plugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the engine for the host rate, gives the history the rate as it is and a new run,
  // reports the engine's latency, then rebuilds the meter for the rounded rate (at least
  // 16 Hz); when the meter cannot run there the failure is logged, the old meter stays and
  // initialize returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Engine, meter and history back to their start; cells to 0 dB and -200 dBFS.
  void reset() noexcept override;
  // Compresses the first two channels in place. A buffer with fewer than two channels is
  // not processed (samples that are not normal numbers leave as 0) and the cells, the meter
  // and the history stay as they were. The sidechain serves each sample that both of its
  // channels reach.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<Lm7Params>& lm7_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<bx4::SignalHistory>& history() const { return history_; }
  const std::shared_ptr<Lm7GainReductionCell>& gain_reduction() const { return gain_reduction_; }
  const std::shared_ptr<Lm7DetectorCell>& detector() const { return detector_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const Lm7Engine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  Lm7Engine engine_;
  std::shared_ptr<Lm7Params> params_;
  std::shared_ptr<bx4::SignalHistory> history_;
  std::shared_ptr<Lm7GainReductionCell> gain_reduction_;
  std::shared_ptr<Lm7DetectorCell> detector_;
};

}  // namespace brimholt::lm7
