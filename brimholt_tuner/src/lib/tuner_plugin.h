// The tuner plug-in (CLAP, VST3 and standalone alike): the stereo input passes through
// unchanged (only samples that are not normal numbers leave as 0) while every frame feeds
// the loudness and true-peak meter and a capture engine of the tuner's kind; the pitch is
// estimated on the editor's side from that capture. Bypass pauses measuring. It keeps its
// own beat position, advanced at the host's last tempo (120 until a host gives one).
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared-record accessors: [any thread].
#pragma once

#include <memory>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_tuner/src/lib/tuner_params.h"
#include "framework/plugin/plugin.h"

namespace brimholt::tuner {

inline constexpr analysis::AnalysisKind kKind = 7;

// The analysis settings the audio side and the editor's view both use: constants but for the
// window, the source and the concert A, and `freeze`.
analysis::AnalysisSettings analysis_settings(const TunerParams& p, bool freeze);

class TunerPlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  TunerPlugin();

  plugin::Params& params() override { return *params_; }
  // A meter for the host rate (logged, false and the previous state kept when the rate is
  // refused), then a capture engine for it; no latency.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  void reset() noexcept override;
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;
  std::unique_ptr<plugin::Editor> editor(plugin::TaskExecutor& executor) override;

  // ---- the shared records, for the editor
  const std::shared_ptr<TunerParams>& tuner_params() const { return params_; }
  const std::shared_ptr<analysis::AnalysisShared>& shared() const { return shared_; }
  const std::shared_ptr<core::MeterReadout>& readout() const { return readout_; }

  // ---- for tests and benchmarks
  double beat_position() const { return beat_position_; }
  float tempo() const { return tempo_; }

 private:
  std::shared_ptr<analysis::AnalysisShared> shared_;
  std::shared_ptr<core::MeterReadout> readout_;
  std::shared_ptr<TunerParams> params_;
  analysis::AnalysisEngine engine_;
  core::OutputMeter meter_;
  float sample_rate_ = kDefaultSampleRate;
  double beat_position_ = 0.0;
  float tempo_ = 120.0f;
};

}  // namespace brimholt::tuner
