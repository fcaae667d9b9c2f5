// The bus compressor plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the
// engine, the output meter and the records shared with the editor (meter readout, signal
// history, gain-reduction and level cells), prepares them for the host rate and runs the
// engine over every block, one sample at a time.
// Ports: stereo main input ("Main Input") and output, one stereo auxiliary input
// ("Sidechain"), no MIDI, no latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>

#include "brimholt_bx4/src/dsp/bx4_engine.h"
#include "brimholt_bx4/src/lib/bx4_params.h"
#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "framework/plugin/plugin.h"

namespace brimholt::bx4 {

inline constexpr float kFloorDb = -200.0f;

// 20 log10 of the lowest VCA gain of the last block, in dB (0 or negative); 0 after reset.
struct Bx4GainReductionCell {
  std::atomic<float> db{0.0f};
};

// Level cells of the last block in dB; -200 after reset.
struct Bx4LevelCells {
  std::atomic<float> input_rms_db{kFloorDb};
  std::atomic<float> output_rms_db{kFloorDb};
  std::atomic<float> detector_peak_db{kFloorDb};  // the block's largest detector level
};

class Bx4Plugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  Bx4Plugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the engine for max(rate, 1000), gives the history the rate as it is and a new
  // run, then rebuilds the meter for the rounded rate (at least 16 Hz); when the meter cannot
  // run there the failure is logged, the old meter stays and initialize returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Engine state, meter and history run back to their start; cells to 0 and -200 dB.
  void reset() noexcept override;
  // Compresses the first two channels in place. A buffer with fewer than two channels passes
  // uncompressed (only samples that are not normal numbers become 0) and leaves the cells,
  // the meter and the history as they were. The sidechain is used for the block only when the
  // first auxiliary input has two channels that both reach the block's end.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<Bx4Params>& bx4_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<Bx4LevelCells>& level_cells() const { return level_cells_; }
  const std::shared_ptr<Bx4GainReductionCell>& gain_reduction() const { return gain_reduction_; }
  const std::shared_ptr<SignalHistory>& history() const { return history_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const Bx4Engine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  Bx4Engine engine_;
  std::shared_ptr<Bx4Params> params_;
  std::shared_ptr<SignalHistory> history_;
  std::shared_ptr<Bx4GainReductionCell> gain_reduction_;
  std::shared_ptr<Bx4LevelCells> level_cells_;
};

}  // namespace brimholt::bx4
