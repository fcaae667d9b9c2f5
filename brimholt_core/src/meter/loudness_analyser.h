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

  std::uint32_t channel_count() const noexcept { return channel_count_; }
  std::uint32_t sample_rate_hz() const noexcept { return sample_rate_hz_; }
  std::uint64_t block_frames() const noexcept { return block_frames_; }  // frames per 100 ms block
  std::uint64_t completed_blocks() const noexcept { return completed_blocks_; }

 private:
  static constexpr std::size_t kTaps = 12;   // taps per oversampling phase
  static constexpr std::size_t kPhases = 4;  // oversampling factor

  // Everything one channel touches per frame, on one or two cache lines.
  struct alignas(64) Channel {
    float history[2 * kTaps];   // last kTaps samples, stored twice so a window is contiguous
    float peak[kPhases];        // largest |interpolated sample| per phase
    float sample_peak;          // largest |sample|
    double shelf_z1, shelf_z2;  // K-weighting state, transposed direct form II
    double highpass_z1, highpass_z2;
    double energy;  // sum of squared K-weighted samples in the current 100 ms block
  };

  LoudnessAnalyser() = default;

  template <std::size_t kChannels>
  void run(std::span<const std::span<const float>> channels, std::size_t offset, std::size_t frames) noexcept;
  void run_any(std::span<const std::span<const float>> channels, std::size_t offset, std::size_t frames) noexcept;
  void finish_block() noexcept;
  double mean_of_last_blocks(std::size_t count) const noexcept;

  KWeighting k_{};
  std::uint32_t channel_count_ = 0;
  std::uint32_t sample_rate_hz_ = 0;
  std::uint64_t block_frames_ = 1;
  std::uint64_t frames_in_block_ = 0;
  std::uint64_t completed_blocks_ = 0;  // saturating
  std::uint32_t history_pos_ = 0;       // 0..kTaps-1, shared by all channels
  std::vector<Channel> channels_;
  std::array<double, kShortTermBlocks> block_energy_{};  // ring of the last 30 block energies
  std::size_t block_ring_pos_ = 0;                       // slot the next block writes
  std::unique_ptr<GatingHistogram> histogram_;
};

}  // namespace brimholt::core
