// The echo plug-in (CLAP, VST3 and standalone alike): one stereo main input and output. It
// owns the parameter set, the delay engine and the output meter, and shares with the editor
// the meter readout, the display state and the waveform ring.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_echo/src/dsp/engine/echo_engine.h"
#include "brimholt_echo/src/dsp/waveform_buffer/waveform_capture.h"
#include "brimholt_echo/src/lib/echo_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::echo {

// Facts of the audio thread for the editor, and the editor's phrase restart request. Every
// word has one writer (trigger_count: the editor, by atomic increment; the rest: the audio
// thread after each block and at reset) and is read with relaxed loads.
struct EchoDisplayState {
  std::atomic<std::uint32_t> trigger_count{0};
  std::atomic<float> tempo_bpm{120.0f};
  std::atomic<std::uint32_t> host_tempo_valid{0};
  std::atomic<float> phrase_phase{-1.0f};  // -1 while the phrase clock is not valid
  std::atomic<float> effective_delay_ms{375.0f};
};

class EchoPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  EchoPlugin();

  plugin::Params& params() override { return *params_; }
  // Reports no latency, then builds the meter for the rounded rate; a rate the meter does not
  // allow is logged and initialize returns false with everything as it was. Otherwise the
  // engine is re-created for the host rate and the waveform ring takes the rate and clears.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  void reset() noexcept override;
  // The first two channels through the engine (a missing right input is silence; a mono
  // buffer gets only its left channel written); returns the tail.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  // The echo editor at the persisted editor size.
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<EchoParams>& echo_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<EchoDisplayState>& display() const { return display_; }
  const std::shared_ptr<WaveformCapture>& waveform() const { return waveform_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const EchoEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;
  std::shared_ptr<EchoParams> params_;
  core::OutputMeter meter_;
  EchoEngine engine_;
  std::shared_ptr<WaveformCapture> waveform_;
  std::shared_ptr<EchoDisplayState> display_;
};

// The controls of an empty block: every parameter at its default, no host tempo, no beats.
EchoControls default_controls() noexcept;

}  // namespace brimholt::echo
