// The distortion plug-in (CLAP, VST3 and standalone alike): one stereo main input and output,
// no MIDI, no latency, no tail. It owns the engine and the output meter, and shares with the
// editor the parameter set, the waveform ring (raw input and delivered output of every
// sample, with the host rate) and the meter readout.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"
#include "brimholt_distortion/src/lib/distortion_params.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"
#include "framework/plugin/plugin.h"

namespace brimholt::distortion {

using echo::WaveformCapture;
using echo::WaveformSnapshot;

// What the editor holds: its own references to the records it shares with the audio side.
struct DistortionShared {
  std::shared_ptr<DistortionParams> params;
  std::shared_ptr<WaveformCapture> waveform;
  std::shared_ptr<core::MeterReadout> readout;
};

class DistortionPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  DistortionPlugin();

  plugin::Params& params() override { return *params_; }
  // Builds the meter for the rate rounded to the nearest integer (at least 16 Hz); a rate the
  // meter refuses is logged and initialize returns false with meter, engine and waveform ring
  // as they were. Otherwise the engine is re-created for the exact rate, the ring takes the
  // rate and clears, and the latency reported is 0.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Clears the engine (every switch takes its target on the next sample), the meter and the
  // waveform ring.
  void reset() noexcept override;
  // The first two channels through the engine, one frame at a time: a missing right input is
  // silence, a mono buffer gets only its left channel written, channels past the second are
  // left alone; the ring and the meter see every frame, also of a buffer with no channels.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<DistortionParams>& distortion_params() const { return params_; }
  const std::shared_ptr<WaveformCapture>& waveform() const { return waveform_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  DistortionShared shared() const { return {params_, waveform_, readout_}; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const DistortionEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  std::shared_ptr<DistortionParams> params_;
  std::shared_ptr<WaveformCapture> waveform_;
  DistortionEngine engine_;
};

}  // namespace brimholt::distortion
