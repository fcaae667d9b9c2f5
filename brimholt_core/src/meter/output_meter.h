// A product's output meter: EBU R 128 momentary, short-term and gated integrated loudness
// and per-channel true peak of what the product delivers, published into a shared
// MeterReadout once per 100 ms of audio.
// [audio thread] process and reset: noexcept, no allocation, no locks. create: [main thread,
// not processing] (the product's constructor and initialize).
#pragma once

#include <cstdint>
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
  std::optional<MeterError> process(std::span<const std::span<const float>> channels) noexcept;

  std::uint32_t channel_count() const noexcept { return channels_; }
  std::uint32_t sample_rate_hz() const noexcept { return sample_rate_hz_; }
  std::uint64_t block_len() const noexcept { return block_len_; }  // frames per publication
  std::uint64_t frames_since_reset() const noexcept { return frames_since_reset_; }
  std::uint64_t frames_in_block() const noexcept { return frames_in_block_; }
  const std::shared_ptr<MeterReadout>& readout() const noexcept { return readout_; }
  const LoudnessAnalyser& analyser() const noexcept { return analyser_; }

 private:
  OutputMeter(LoudnessAnalyser analyser, std::shared_ptr<MeterReadout> readout, std::uint32_t sample_rate_hz,
              std::uint32_t channels);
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
