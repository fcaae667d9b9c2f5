// The transient shaper plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the
// engine, the output meter and the records shared with the editor (waveform ring, meter
// readout), prepares them for the host rate and runs the engine over every block.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <cstdint>
#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_whack/src/dsp/transient/transient_engine.h"
#include "brimholt_whack/src/lib/whack_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::whack {

// The choice a stored value selects: 0 and 1 as they are, anything else 2.
std::uint8_t choice_of(std::int32_t value) noexcept;

class WhackPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  WhackPlugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the meter for max(round(rate), 16) Hz (a failure is logged, initialize returns
  // false and everything stays as it was), then a fresh engine for max(rate, 1000) and the
  // ring's caption rate (the rate itself); reports no latency.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // The engine and the meter; the waveform ring keeps its frames.
  void reset() noexcept override;
  // The shaper over channels 0 and 1 in place (a mono buffer: channel 0 with a silent
  // right; further channels untouched), every frame into the ring and the meter.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<WhackParams>& whack_params() const { return params_; }
  const std::shared_ptr<pulse::WaveformBuffer>& waveform() const { return waveform_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const TransientEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  TransientEngine engine_;
  std::shared_ptr<WhackParams> params_;
  std::shared_ptr<pulse::WaveformBuffer> waveform_;
  // The last output level process saw and its linear gain.
  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
};

}  // namespace brimholt::whack
