// Loudness and true-peak measurement to ITU-R BS.1770-4 / EBU R 128: K-weighting for any
// sample rate, 100 ms block energies, momentary (400 ms) and short-term (3 s) loudness,
// gated integrated loudness (absolute -70 LUFS and relative -10 LU gates) kept in a
// constant-size histogram, and per-channel true peak by 4x polyphase oversampling (the
// larger of it and the sample peak). Channels are weighted equally.
// [audio thread] after create: add_frames, reset and every query are noexcept and never
// allocate or lock. Built for being fed one frame per call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "brimholt_core/src/meter/gating_histogram.h"
#include "brimholt_core/src/meter/k_weighting.h"
#include "brimholt_core/src/meter/meter_error.h"

namespace brimholt::core {

class LoudnessAnalyser {
 public:
  static constexpr std::uint32_t kMinChannels = 1;
  static constexpr std::uint32_t kMaxChannels = 64;
  static constexpr std::uint32_t kMinSampleRate = 16;
  static constexpr std::uint32_t kMaxSampleRate = 2'822'400;
  static constexpr std::size_t kShortTermBlocks = 30;  // 3 s of 100 ms blocks
  static constexpr std::size_t kMomentaryBlocks = 4;   // 400 ms

  // [main thread, not processing] Refuses channel counts outside 1..64 and rates outside
  // 16..2,822,400 Hz with NoMem, and reports NoMem when memory runs out.
  static MeterResult<LoudnessAnalyser> create(std::uint32_t channels, std::uint32_t sample_rate_hz);

  LoudnessAnalyser(LoudnessAnalyser&&) noexcept = default;
  LoudnessAnalyser& operator=(LoudnessAnalyser&&) noexcept = default;
  ~LoudnessAnalyser() = default;

  // Forgets everything measured (blocks, histogram, peaks, filter states), in place.
  void reset() noexcept;

  // Adds frames of planar audio: channels[c][0..frames) for every c below channel_count().
  // The caller guarantees the slice count and lengths. Non-finite samples count as 0.
  void add_frames(std::span<const std::span<const float>> channels, std::size_t frames) noexcept;

  // One stereo frame: the same as add_frames with one frame of a two-channel analyser, on a
  // short path for the products, which meter one frame per call. Frames are collected and
  // measured kBatchFrames at a time (and whenever a 100 ms block completes), so the queries
  // below see them only after settle(). Only for channel_count() == 2.
  void add_stereo_frame(float left, float right) noexcept {
    pending_left_[pending_] = left;
    pending_right_[pending_] = right;
    ++pending_;
    ++frames_in_block_;
    if (pending_ == kBatchFrames || frames_in_block_ == block_frames_) measure_pending();
  }

  // Measures frames that add_stereo_frame collected. The queries reflect the frames added
  // up to the last settle, add_frames or completed block.
  void settle() noexcept {
    if (pending_ != 0) measure_pending();
  }

  // Loudness in LUFS of the last 400 ms / 3 s of whole 100 ms blocks; nullopt while fewer
  // blocks than that were completed since the last reset. -inf for silence.
  std::optional<double> momentary_lufs() const noexcept;
  std::optional<double> short_term_lufs() const noexcept;
  // Gated integrated loudness since the last reset; nullopt before the first 400 ms block,
  // -inf when no block passed the absolute gate.
  std::optional<double> integrated_lufs() const noexcept;

  // Linear full-scale peaks of a channel since the last reset; nullopt for a bad index.
  // The true peak is the larger of the oversampled peak and the sample peak.
  std::optional<double> true_peak(std::uint32_t channel) const noexcept;
  std::optional<double> sample_peak(std::uint32_t channel) const noexcept;

  // Widest vectors the stereo true-peak measurement uses for many frames at once: 128-bit
  // (one frame at a time), 256-bit (AVX) or 512-bit (AVX-512F). The widest the processor
  // has is the default; a wider one than it has is clamped. Every width gives the same
  // results, which the tests compare.
  enum class PeakVectors : std::uint8_t { k128 = 0, k256 = 1, k512 = 2 };
  void set_peak_vectors(PeakVectors w) noexcept;
  PeakVectors peak_vectors() const noexcept { return peak_vectors_; }

  std::uint32_t channel_count() const noexcept { return channel_count_; }
  std::uint32_t sample_rate_hz() const noexcept { return sample_rate_hz_; }
  std::uint64_t block_frames() const noexcept { return block_frames_; }  // frames per 100 ms block
  std::uint64_t completed_blocks() const noexcept { return completed_blocks_; }

 private:
  static constexpr std::size_t kTaps = 12;   // taps per oversampling phase
  static constexpr std::size_t kPhases = 4;  // oversampling factor
  static constexpr std::size_t kBatchFrames = 32;

  // True-peak state of one channel, on one cache line.
  struct alignas(64) Channel {
    alignas(16) float window[kTaps];  // the newest kTaps samples, oldest first
    alignas(16) float peak[kPhases];  // largest |interpolated sample| per phase
    float sample_peak;                // largest |sample|
  };
  // K-weighting state and block energy, by row and channel (rows of stride_ doubles, so the
  // two channels of a stereo meter sit side by side and run as one vector).
  enum Row : std::size_t { kShelfZ1, kShelfZ2, kHighpassZ1, kHighpassZ2, kEnergy, kRows };
  double* row(Row r) noexcept { return filter_.data() + static_cast<std::size_t>(r) * stride_; }
  const double* row(Row r) const noexcept { return filter_.data() + static_cast<std::size_t>(r) * stride_; }

  LoudnessAnalyser() = default;

  void run_stereo(const float* left, const float* right, std::size_t frames) noexcept;
  void run_any(std::span<const std::span<const float>> channels, std::size_t offset, std::size_t frames) noexcept;
  void measure_pending() noexcept;
  void finish_block() noexcept;
  double mean_of_last_blocks(std::size_t count) const noexcept;

  KWeighting k_{};
  PeakVectors peak_vectors_ = PeakVectors::k128;
  std::uint32_t channel_count_ = 0;
  std::uint32_t sample_rate_hz_ = 0;
  std::uint64_t block_frames_ = 1;
  std::uint64_t frames_in_block_ = 0;
  std::uint64_t completed_blocks_ = 0;  // saturating
  std::size_t stride_ = 0;              // channel_count_ rounded up to even
  std::vector<Channel> channels_;
  std::vector<double> filter_;                           // kRows rows of stride_
  std::array<double, kShortTermBlocks> block_energy_{};  // ring of the last 30 block energies
  std::size_t block_ring_pos_ = 0;                       // slot the next block writes
  std::unique_ptr<GatingHistogram> histogram_;
  std::size_t pending_ = 0;  // frames collected by add_stereo_frame, not yet measured
  alignas(16) std::array<float, kBatchFrames> pending_left_{};
  alignas(16) std::array<float, kBatchFrames> pending_right_{};
};

}  // namespace brimholt::core
