// The audio-thread capture of the analysis library: sample history, a 4096-point power
// spectrum every 1024 frames with smoothing and peak hold, spectral flux and onsets, 96
// log-spaced band powers, envelope follower, clip counting and windowed level, correlation
// and balance, all published into the product's AnalysisShared record. What runs is fixed
// by the kind's feature set, worked out once at construction.
//
// Threads: construction [main thread, not processing] allocates everything (FFT plan,
// rings) and resets the shared record. configure, set_transport, push_frame and reset are
// [audio thread], noexcept, allocate nothing and take no lock. Non-finite input samples
// (main and aux) are read as 0, and the engine's decaying state is flushed to 0 before it
// turns subnormal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_kind.h"
#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/dsp/fft.h"

namespace brimholt::analysis {

class AnalysisEngine {
 public:
  static constexpr std::size_t kFftSize = 4096;
  static constexpr std::size_t kHop = 1024;

  // `shared` must be of the same kind; the engine keeps a reference for its lifetime.
  AnalysisEngine(float sample_rate, AnalysisKind kind, std::shared_ptr<AnalysisShared> shared);

  // [audio thread] Once per block before its frames: takes a pending reset request, restarts
  // capture when freeze ends, and recomputes what changed settings derive.
  void configure(const AnalysisSettings& settings) noexcept;
  // [audio thread] Once per block after configure (kinds 0 and 13; ignored by the others).
  void set_transport(float tempo_bpm, double beat_position) noexcept;
  // [audio thread] Once per sample frame.
  void push_frame(float left, float right, AuxFrame aux) noexcept;
  // [audio thread] push_frame for each frame of a block, with the same results: main samples
  // left[i], right[i]; the aux frame present for i < aux_frames (aux_left[i], aux_right[i],
  // which may be null when aux_frames is 0) and absent after.
  void push_block(const float* left, const float* right, const float* aux_left, const float* aux_right,
                  std::size_t frames, std::size_t aux_frames) noexcept;
  // [audio thread] Back to the state before the first frame; tempo, coefficients, clip
  // level, window length and settings survive.
  void reset() noexcept;

  AnalysisKind kind() const noexcept { return kind_; }
  const AnalysisSettings& settings() const noexcept { return settings_; }
  const std::shared_ptr<AnalysisShared>& shared() const noexcept { return shared_; }

 private:
  static constexpr std::size_t kChunk = 256;  // frames read (as finite samples) at a time

  // Frames up to the next analysis hop or statistics window end, whichever comes first:
  // steps every feature over them, then runs the hop and closes the window when due.
  void push_segment(const float* left, const float* right, const float* aux_left, const float* aux_right,
                    std::size_t frames, bool aux_present) noexcept;
  void write_history(const float* left, const float* right, const float* aux_left, const float* aux_right,
                     const float* follower_left, const float* follower_right, std::size_t frames) noexcept;
  template <std::size_t Channels>
  void write_frames(const float* left, const float* right, const float* aux_left, const float* aux_right,
                    const float* follower_left, const float* follower_right, std::size_t frames) noexcept;
  void analysis_hop() noexcept;
  void close_window() noexcept;

  AnalysisKind kind_;
  std::uint32_t features_;
  std::shared_ptr<AnalysisShared> shared_;  // shared with the product and the editors
  AnalysisSettings settings_;

  std::size_t columns_ = 0;                // spectrum columns: 0, 2 or 4
  std::vector<float> rings_;               // columns_ x 4096, newest input per column
  std::vector<dsp::Complex> fft_buffer_;   // 4096
  std::vector<float> split_;               // 2 x 4096: the transform's real, then imaginary parts
  std::vector<float> window_;              // periodic Hann, 4096
  std::vector<float> power_;               // 4 x 2049, column by column
  std::vector<float> previous_mean_;       // 2049 (flux)
  std::vector<float> mean_;                // 2049, this hop's mean of columns 0 and 1 (flux, bands)
  std::vector<float> smoothed_;            // 4 x 2049
  std::vector<float> peak_;                // 4 x 2049 (peak hold kinds)
  std::vector<std::uint16_t> band_index_;  // 2049 (band kinds); 96 and above: no band
  std::unique_ptr<dsp::ComplexFft> plan_;  // spectrum kinds only
  // One chunk: main left and right, aux left and right (0 where absent), follower left and
  // right after each frame.
  std::vector<float> chunk_;

  std::uint64_t frames_total_ = 0;
  std::uint64_t history_frames_ = 0;
  double beat_position_ = 0.0;
  double beats_per_sample_ = 0.0;
  std::uint64_t window_samples_ = 0;
  std::uint64_t window_count_ = 0;
  double sum_left_sq_ = 0.0;
  double sum_right_sq_ = 0.0;
  double sum_cross_ = 0.0;
  float window_peak_left_ = 0.0f;
  float window_peak_right_ = 0.0f;
  float max_abs_left_ = 0.0f;
  float max_abs_right_ = 0.0f;
  std::uint64_t clip_samples_left_ = 0;
  std::uint64_t clip_samples_right_ = 0;
  std::uint64_t clip_events_left_ = 0;
  std::uint64_t clip_events_right_ = 0;
  float follower_left_ = 0.0f;
  float follower_right_ = 0.0f;
  std::size_t ring_position_ = 0;  // 0 ... 4095
  std::uint64_t hop_count_ = 0;
  std::uint64_t onset_count_ = 0;
  std::uint64_t last_onset_frame_ = 0;
  float sample_rate_ = 44100.0f;
  float tempo_ = 120.0f;
  float attack_coef_ = 0.0f;
  float release_coef_ = 0.0f;
  float clip_level_ = 1.0f;    // linear
  float window_power_ = 0.0f;  // sum of the squared window values
  float flux_ = 0.0f;
  float flux_peak_ = 0.0f;
  bool clipping_left_ = false;
  bool clipping_right_ = false;
  bool onset_flag_ = false;
};

}  // namespace brimholt::analysis
