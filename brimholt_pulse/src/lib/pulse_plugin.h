// The tremolo plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the engine,
// the output meter and the records shared with the editor (waveform ring, meter readout),
// prepares them for the host rate and runs the engine over every block, reading the host's
// beat grid once per block and advancing it per sample.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <memory>
#include <optional>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_pulse/src/dsp/tremolo/pulse_engine.h"
#include "brimholt_pulse/src/dsp/waveform_buffer/waveform_buffer.h"
#include "brimholt_pulse/src/lib/pulse_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::pulse {

// What process reads of the host transport once per block.
struct BlockTransport {
  std::optional<float> host_tempo;  // present when the host's tempo is finite and above 1 BPM
  double beats_per_sample = 0.0;    // usable tempo (else 120) / (60 * max(transport rate, 1000))
  bool beat_valid = false;          // playing, with a finite beat position
  double beat_position = 0.0;       // at the block's first sample
};
// The beat position exists only while playing: the host's beats, else its seconds, else its
// samples converted with its raw tempo (a conversion needs a tempo).
BlockTransport read_block_transport(const plugin::Transport& transport) noexcept;

class PulsePlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  PulsePlugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the meter for max(round(rate), 16) Hz (a failure is logged, initialize returns
  // false and everything stays as it was), then a fresh engine for the rate and the ring's
  // caption rate; reports no latency.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // The engine and the meter; the waveform ring keeps its frames.
  void reset() noexcept override;
  // The tremolo over channels 0 and 1 in place (a mono buffer: channel 0 with a silent
  // right; further channels untouched), every frame into the ring and the meter.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<PulseParams>& pulse_params() const { return params_; }
  const std::shared_ptr<WaveformBuffer>& waveform() const { return waveform_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const PulseEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  PulseEngine engine_;
  std::shared_ptr<PulseParams> params_;
  std::shared_ptr<WaveformBuffer> waveform_;
};

}  // namespace brimholt::pulse
