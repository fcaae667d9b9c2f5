// The equaliser plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the band
// engine, the output meter and the records shared with the editor (capture ring, response
// telemetry, applied dynamic offsets, meter readout), prepares them for the host rate and
// runs the engine over every block.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <array>
#include <memory>

#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/dsp/waveform_buffer/capture_buffer.h"
#include "brimholt_eq/src/lib/eq_engine.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::eq {

class EqPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  EqPlugin();

  plugin::Params& params() override { return *params_; }
  // Rebuilds the meter for the host rate (a failure is logged, initialize returns false and
  // everything stays as it was), re-rates the engine, restarts the capture ring and
  // publishes the cleared engine.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  void reset() noexcept override;
  // Filters the first two channels in place; a buffer with fewer channels passes
  // unfiltered (samples that are not normal numbers become 0). Publishes the dynamic offsets and the telemetry after every block, also an
  // empty one.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  // The equaliser's editor (response plot, band panel, analysis drawers) for the shared records.
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<EqParams>& eq_params() const { return params_; }
  const std::shared_ptr<AppliedDynamicOffsets>& dynamic_offsets() const { return dynamic_offsets_; }
  const std::shared_ptr<ResponseTelemetry>& telemetry() const { return telemetry_; }
  const std::shared_ptr<CaptureBuffer>& capture() const { return capture_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const EqEngine& engine() const { return engine_; }
  // The engine's vector width (the widest available by default; every width gives the same
  // output). [main thread, not processing]
  void set_vector_width(VectorWidth w) noexcept { engine_.set_vector_width(w); }

 private:
  static constexpr std::uint32_t kSlice = 512;  // frames per engine call

  void publish() noexcept;

  std::shared_ptr<core::MeterReadout> readout_;
  core::OutputMeter meter_;
  EqEngine engine_;
  std::shared_ptr<EqParams> params_;
  std::shared_ptr<AppliedDynamicOffsets> dynamic_offsets_;
  std::shared_ptr<ResponseTelemetry> telemetry_;
  std::shared_ptr<CaptureBuffer> capture_;

  // The raw input of the slice being processed (the engine works in place).
  std::array<float, kSlice> raw_left_{};
  std::array<float, kSlice> raw_right_{};
};

}  // namespace brimholt::eq
