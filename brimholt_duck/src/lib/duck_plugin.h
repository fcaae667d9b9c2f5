// The duck plug-in (CLAP, VST3 and standalone alike): owns the parameter set, the trigger
// and gain engine, the dry path with its bypass and delta crossfades, the output meter and
// the records shared with the editor (meter readout, signal lanes, the tempo and detector
// level cells), prepares them for the host rate and runs them over every block, one sample
// at a time.
// Ports: stereo main input "This track" and output, one stereo auxiliary input "External
// trigger" (read only as a detector, never heard), note input, no latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread]; each record
// is reference counted, so an editor that holds one keeps it alive on its own.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_duck/src/dsp/duck_engine.h"
#include "brimholt_duck/src/lib/duck_params.h"
#include "brimholt_effects/src/lib/signal_lanes.h"
#include "framework/plugin/plugin.h"
#include "framework/plugin/transport.h"

namespace brimholt::duck {

// A 64-bit value the audio thread writes once per block and the editor reads.
using SharedCell = std::atomic<double>;
static_assert(SharedCell::is_always_lock_free, "the cells are shared with the audio thread without locks");

inline constexpr double kStartTempo = 120.0;            // tempo_cell before any host tempo
inline constexpr double kSilentDetectorLevel = -200.0;  // detector_level_cell before any audio

// The block's beat position when the transport plays: the host's beats, else tempo x seconds
// / 60, else tempo x (samples / transport rate) / 60; nothing when the transport stops, when
// the host gives too little, or when the result is not a finite number.
std::optional<double> block_beat_position(const plugin::Transport& t) noexcept;

class DuckPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;

  DuckPlugin();

  plugin::Params& params() override { return *params_; }
  // Re-rates the engine, the dry path and the lanes, then rebuilds the meter for the host
  // rate; when the meter cannot run there the failure is logged, the old meter stays and
  // initialize returns false.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // The engine idle and armed at phase 0 and tempo 120, the dry path, meter and lanes
  // cleared, the cells back at 120 BPM and -200 dBFS. Parameters stay.
  void reset() noexcept override;
  // Ducks the first two channels in place. A buffer with fewer channels passes unducked and
  // unmetered (only samples that are not normal numbers become 0), and the lanes and the
  // detector cell stand still; the tempo cell still takes a valid host tempo.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<DuckParams>& duck_params() const { return params_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }
  const std::shared_ptr<effects::SignalLanes>& lanes() const { return lanes_; }
  const std::shared_ptr<SharedCell>& tempo_cell() const { return tempo_cell_; }
  const std::shared_ptr<SharedCell>& detector_level_cell() const { return detector_level_cell_; }

  // ---- for tests and benchmarks
  const core::OutputMeter& meter() const { return meter_; }
  const core::DelayLine& dry() const { return dry_; }
  const DuckEngine& engine() const { return engine_; }

 private:
  std::shared_ptr<core::MeterReadout> readout_;  // first: the meter is built on it
  core::OutputMeter meter_;
  core::DelayLine dry_;
  DuckEngine engine_;
  std::shared_ptr<DuckParams> params_;
  std::shared_ptr<effects::SignalLanes> lanes_;
  std::shared_ptr<SharedCell> tempo_cell_;
  std::shared_ptr<SharedCell> detector_level_cell_;

  // The linear output gain of the last output level seen (the power runs when it changes).
  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
};

}  // namespace brimholt::duck
