// The stereo analyser plug-in (CLAP, VST3 and standalone alike): the main stereo input goes
// through the stereo image processor to the audition route on the main output; two loudness
// meters measure the input and the processed signal (before the route), and the capture
// engine of the analyser's kind takes the processed signal or the input (the measurement
// tap) with the reference on the first auxiliary input. Bypass fades the processor and the
// route out while measuring goes on. It keeps its own beat position, advanced at the host's
// last valid tempo (120 until a host gives one). No latency.
// initialize and reset: [main thread, not processing]. process: [audio thread], no
// allocation, no locks, no logging. The shared records: [any thread]; each is reference
// counted and kept across initialize, so an editor holding one keeps working.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "brimholt_analysis/src/engine/analysis_engine.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_scope/src/dsp/meters/loudness_tap.h"
#include "brimholt_scope/src/dsp/meters/stereo_meter.h"
#include "brimholt_scope/src/lib/scope_params.h"
#include "brimholt_scope/src/lib/stereo_processor.h"
#include "framework/plugin/plugin.h"

namespace brimholt::scope {

inline constexpr analysis::AnalysisKind kKind = 13;

class ScopePlugin final : public plugin::Plugin {
 public:
  static constexpr float kDefaultSampleRate = 44100.0f;

  ScopePlugin();

  plugin::Params& params() override { return *params_; }
  // New meters for the host rate (a rate they refuse is logged, and initialize returns
  // false with the previous meters, engine and processor kept), then a new engine and
  // processor for it; no latency.
  bool initialize(const plugin::AudioLayout& layout, const plugin::BufferConfig& config,
                  plugin::InitContext& context) override;
  // Both meters, the engine and the processor back to the start; the beat position to 0.
  void reset() noexcept override;
  // A buffer with fewer than two channels passes unprocessed (only samples that are not
  // normal numbers become 0), with nothing measured; the engine still takes a reset
  // request, a tap change, the settings and the transport.
  plugin::ProcessStatus process(plugin::AudioBuffer& buffer, const plugin::AuxBuffers& aux,
                                plugin::ProcessContext& context) noexcept override;

  // ---- the shared records, for the editor
  const std::shared_ptr<ScopeParams>& scope_params() const { return params_; }
  const std::shared_ptr<analysis::AnalysisShared>& shared() const { return shared_; }
  const std::shared_ptr<LoudnessTap>& stereo_history() const { return stereo_history_; }
  const std::shared_ptr<LoudnessTap>& input_history() const { return input_history_; }

  // ---- for tests and benchmarks
  const StereoMeter& stereo_meter() const { return stereo_meter_; }
  const StereoMeter& input_meter() const { return input_meter_; }
  const StereoProcessor& processor() const { return processor_; }
  double beat_position() const { return beat_position_; }
  float tempo() const { return tempo_; }
  std::uint32_t measurement_tap() const { return measurement_tap_; }

 private:
  static constexpr std::uint32_t kChunk = 256;

  // What a block reads once: the processor's unsmoothed settings, the audition route (stereo
  // while bypassed) and freeze.
  struct BlockSettings {
    ProcessorParams processor;
    std::uint64_t route = 0;
    bool freeze = false;
  };

  // Frames [0, n) of the chunk in in_*: processed into w_*, measured, routed into out.
  void process_chunk(const BlockSettings& block, std::uint32_t n, std::uint32_t aux_frames, const float* aux_left,
                     const float* aux_right, float* out_left, float* out_right) noexcept;
  float output_gain(float db) noexcept;

  std::shared_ptr<ScopeParams> params_;
  std::shared_ptr<LoudnessTap> stereo_history_;
  std::shared_ptr<LoudnessTap> input_history_;
  std::shared_ptr<analysis::AnalysisShared> shared_;
  StereoMeter stereo_meter_;
  StereoMeter input_meter_;
  analysis::AnalysisEngine engine_;
  StereoProcessor processor_;
  double beat_position_ = 0.0;
  float sample_rate_ = kDefaultSampleRate;
  std::uint32_t measurement_tap_ = 0;  // the tap the engine was last reset for
  float tempo_ = 120.0f;
  // The last output level converted, so a steady level costs no power function.
  float output_db_ = 0.0f;
  float output_linear_ = 1.0f;

  // One chunk: the input read finite, the processed signal.
  std::array<float, kChunk> in_left_{};
  std::array<float, kChunk> in_right_{};
  std::array<float, kChunk> w_left_{};
  std::array<float, kChunk> w_right_{};
};

}  // namespace brimholt::scope
