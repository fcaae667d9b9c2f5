// The pitch corrector plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the
// correction engine, the output meter and the records shared with the editor (display,
// detected scale, parameters, meter readout), rebuilds engine and meter for the host rate and
// runs the engine over every block, one frame at a time. The engine's fixed delay is the
// latency reported to the host at every initialize.
// Ports: one stereo main input and output, no auxiliary ports, no MIDI, no tail.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <memory>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/dsp/engine/tune_display.h"
#include "brim_tune/src/dsp/engine/tune_engine.h"
#include "brim_tune/src/lib/tune_params.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "framework/plugin/plugin.h"

namespace brimholt::tune {

class TunePlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;
  static constexpr float kLowestSampleRate = 8000.0f;

  TunePlugin();

  plugin::Params& params() override { return *params_; }
  // A new engine for max(host rate, 8000 Hz) (always, whatever follows), its latency reported
  // to the host, then a new meter for that rate rounded (at least 16 Hz). When the meter
  // cannot run there the failure is logged, the old meter stays and the result is false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Engine state and meter back to their start; the detected scale stays.
  void reset() noexcept override;
  // Corrects the first two channels in place (further channels are left as they are). A mono
  // buffer runs with a silent right input and only its left channel is written; a buffer
  // without channels is not processed and feeds no meter frame.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<TuneDisplay>& display() const { return display_; }
  const std::shared_ptr<ScaleResult>& scale_result() const { return scale_result_; }
  const std::shared_ptr<TuneParams>& tune_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const TuneEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<TuneDisplay> display_;
  std::shared_ptr<TuneParams> params_;
  std::shared_ptr<ScaleResult> scale_result_;  // the cell params_ persists
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  TuneEngine engine_;
};

}  // namespace brimholt::tune
