// The noise suppressor plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the
// spectral engine, the output meter and the records shared with the editor (meter readout,
// signal history, gain-reduction cell), prepares them for the host rate and runs the engine
// over every block, one sample at a time. The engine delays the signal by one frame; that
// frame length is the latency reported to the host at every initialize.
// Ports: one stereo main input and output, no auxiliary ports, no MIDI, no tail.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_noise_suppressor/src/dsp/engine/noise_engine.h"
#include "brimholt_noise_suppressor/src/lib/noise_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::noise {

using bx4::SignalHistory;

// 20 log10 of the lowest broadband gain of the last block, in dB (0 or negative); 0 after
// construction and reset.
struct GainReductionCell {
  std::atomic<float> db{0.0f};
};

class NoiseSuppressorPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  NoiseSuppressorPlugin();

  plugin::Params& params() override { return *params_; }
  // A new engine for the rate, the rate for the history, the engine's frame length as the
  // latency; then a new meter for the rounded rate (at least 16 Hz). When the meter cannot run
  // there the failure is logged, the old meter stays (the rest is done) and initialize
  // returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Engine and meter back to their start, the cell to 0 dB. The history keeps its records
  // and write index.
  void reset() noexcept override;
  // Suppresses the first two channels in place. A buffer with fewer than two channels passes
  // unprocessed (only samples that are not normal numbers become 0); the meter and the
  // history then see nothing and the cell reads 0 dB.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<NoiseSuppressorParams>& noise_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<GainReductionCell>& gain_reduction() const { return gain_reduction_; }
  const std::shared_ptr<SignalHistory>& history() const { return history_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const NoiseSuppressorEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  std::shared_ptr<NoiseSuppressorParams> params_;
  std::shared_ptr<SignalHistory> history_;
  std::shared_ptr<GainReductionCell> gain_reduction_;
  NoiseSuppressorEngine engine_;
};

}  // namespace brimholt::noise
