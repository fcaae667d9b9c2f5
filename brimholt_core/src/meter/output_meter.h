// A product's output meter: EBU R 128 momentary, short-term and gated integrated loudness
// and per-channel true peak of what the product delivers, published into a shared
// MeterReadout once per 100 ms of audio.
// [audio thread] process and reset: noexcept, no allocation, no locks. create: [main thread,
// not processing] (the product's constructor and initialize).
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "brimholt_core/src/meter/loudness_analyser.h"
#include "brimholt_core/src/meter/meter_error.h"
#include "brimholt_core/src/meter/meter_readout.h"

namespace brimholt::core {

class OutputMeter {
 public:
  // Measures channels (1..64) at sample_rate_hz (16..2,822,400). On success the readout holds
  // the reset values (its reset_requested is left as it is); on failure the analyser's
  // error is returned and the readout handle given here is released.
  static MeterResult<OutputMeter> create(std::uint32_t sample_rate_hz, std::uint32_t channels,
                                         std::shared_ptr<MeterReadout> readout);

  OutputMeter(OutputMeter&&) noexcept = default;
  OutputMeter& operator=(OutputMeter&&) noexcept = default;

  // Full reset: measurement, counters and the readout (reset_requested untouched).
  void reset() noexcept;

  // Measures one block of planar output, one slice per channel (a one-frame block is the
  // common case). Takes a pending reset request first, also on an empty call. Returns
  // InvalidChannelIndex, measuring and counting nothing, when there are fewer slices than
  // channels or the first channel_count() slices differ in length; slices beyond
  // channel_count() are ignored. Publishes at most once per call.
  // Inline so that a product's per-sample loop carries the common case (one stereo frame)
  // without a call; everything else goes through process_block.
  std::optional<MeterError> process(std::span<const std::span<const float>> channels) noexcept {
    // A plain load first: the exchange (a locked instruction) runs only when a request is
    // pending. Only this thread clears the flag, so a request is neither lost nor taken twice.
    if (readout_->reset_requested.load(std::memory_order_relaxed)) take_reset_request();
    if (channels.size() == 2 && channels_ == 2 && channels[0].size() == 1 && channels[1].size() == 1) {
      analyser_.add_stereo_frame(channels[0][0], channels[1][0]);
      if (frames_since_reset_ != std::numeric_limits<std::uint64_t>::max()) ++frames_since_reset_;
      if (++frames_in_block_ == block_len_) {
        frames_in_block_ = 0;
        publish();
      }
      return std::nullopt;
    }
    return process_block(channels);
  }

  // Measures a stereo stretch as if it were fed one frame per call: the stretch is cut at
  // each publication point, so the readout is published exactly where it would be. For a
  // two-channel meter. A pending reset request is taken at each cut.
  void process_stereo(const float* left, const float* right, std::uint64_t frames) noexcept {
    while (frames > 0) {
      const std::uint64_t n = frames < block_len_ - frames_in_block_ ? frames : block_len_ - frames_in_block_;
      const std::span<const float> slices[2] = {{left, static_cast<std::size_t>(n)},
                                                {right, static_cast<std::size_t>(n)}};
      (void)process(slices);
      left += n;
      right += n;
      frames -= n;
    }
  }

  std::uint32_t channel_count() const noexcept { return channels_; }
  std::uint32_t sample_rate_hz() const noexcept { return sample_rate_hz_; }
  std::uint64_t block_len() const noexcept { return block_len_; }  // frames per publication
  std::uint64_t frames_since_reset() const noexcept { return frames_since_reset_; }
  std::uint64_t frames_in_block() const noexcept { return frames_in_block_; }
  const std::shared_ptr<MeterReadout>& readout() const noexcept { return readout_; }
  // The measurement behind the readout, brought up to date with every frame processed.
  const LoudnessAnalyser& analyser() noexcept {
    analyser_.settle();
    return analyser_;
  }

 private:
  OutputMeter(LoudnessAnalyser analyser, std::shared_ptr<MeterReadout> readout, std::uint32_t sample_rate_hz,
              std::uint32_t channels);
  void take_reset_request() noexcept;
  std::optional<MeterError> process_block(std::span<const std::span<const float>> channels) noexcept;
  void publish() noexcept;

  LoudnessAnalyser analyser_;
  std::shared_ptr<MeterReadout> readout_;
  std::uint64_t block_len_ = 1;
  std::uint64_t frames_since_reset_ = 0;  // saturating
  std::uint64_t frames_in_block_ = 0;     // below block_len_ after each call
  std::uint32_t channels_ = 0;
  std::uint32_t sample_rate_hz_ = 0;
};

}  // namespace brimholt::core
