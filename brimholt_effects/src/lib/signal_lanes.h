// The per-sample lanes through which a product shows its editor what the processor just did:
// six audio lanes (aligned input, delivered output and their difference, per channel) and six
// detector lanes of the product's own meaning, 2048 samples each, sharing one write position.
// The plug-in creates the record in its constructor and shares it by reference count with its
// editor; it is freed with its last holder.
//
// [audio thread] push_audio, push_detectors, clear, set_sample_rate (one writer: initialize,
// reset and process); real-time safe: constant time, no allocation, no lock.
// [any thread] the readers. Every slot, the position and the rate are atomic words accessed
// with relaxed ordering and nothing orders them against each other: a reader may see a frame
// that mixes samples written before and after it started (a display artefact only).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brimholt::effects {

// One stereo sample.
struct StereoSample {
  float left = 0.0f;
  float right = 0.0f;
};

class SignalLanes {
 public:
  static constexpr std::size_t kLength = 2048;  // samples per ring
  static constexpr std::uint64_t kMask = kLength - 1;
  static constexpr std::size_t kLaneCount = 6;  // detector lanes, and audio lanes
  static constexpr std::uint32_t kDefaultSampleRate = 48000;

  // Audio lanes in ring order.
  enum AudioLane : std::size_t {
    kInputLeft = 0,
    kOutputLeft = 1,
    kDifferenceLeft = 2,
    kInputRight = 3,
    kOutputRight = 4,
    kDifferenceRight = 5,
  };

  using Ring = std::array<std::atomic<float>, kLength>;

  // Every slot 0.0, position 0, sample rate 48000.
  SignalLanes() noexcept;
  SignalLanes(const SignalLanes&) = delete;
  SignalLanes& operator=(const SignalLanes&) = delete;

  // Stores the six audio lanes of the sample at the current position: input, output and
  // output minus input (in single precision) per channel. Does not move the position.
  void push_audio(StereoSample input, StereoSample output) noexcept {
    constexpr auto r = std::memory_order_relaxed;
    const std::size_t p = static_cast<std::size_t>(position_.load(r) & kMask);
    audio_[kInputLeft][p].store(input.left, r);
    audio_[kOutputLeft][p].store(output.left, r);
    audio_[kDifferenceLeft][p].store(output.left - input.left, r);
    audio_[kInputRight][p].store(input.right, r);
    audio_[kOutputRight][p].store(output.right, r);
    audio_[kDifferenceRight][p].store(output.right - input.right, r);
  }

  // Stores detector lane k = values[k] at the current position (unchanged, whatever the
  // value), then advances the position by one, wrapping after 2047.
  void push_detectors(const std::array<float, kLaneCount>& values) noexcept {
    constexpr auto r = std::memory_order_relaxed;
    const std::uint64_t p = position_.load(r) & kMask;
    for (std::size_t k = 0; k < kLaneCount; ++k) detectors_[k][static_cast<std::size_t>(p)].store(values[k], r);
    position_.store((p + 1) & kMask, r);
  }

  // Zeroes the six detector lanes, then the six audio lanes, then the position (the
  // product's reset). The sample rate keeps its value.
  void clear() noexcept;

  // Stores the host rate (the product's initialize), truncated towards zero with saturation:
  // negative or NaN gives 0, above the 32-bit range gives 4294967295.
  void set_sample_rate(float host_rate_hz) noexcept;

  // ---- readers
  // The slot the next sample goes to (0..2047): also the oldest slot of every ring.
  std::uint64_t position() const noexcept { return position_.load(std::memory_order_relaxed); }
  // Rate of the lanes in Hz; 0 is possible (readers guard their divisions).
  std::uint32_t sample_rate() const noexcept { return sample_rate_.load(std::memory_order_relaxed); }
  // Rings 0..5; `audio_lanes` in AudioLane order.
  const std::array<Ring, kLaneCount>& detector_lanes() const noexcept { return detectors_; }
  const std::array<Ring, kLaneCount>& audio_lanes() const noexcept { return audio_; }
  float detector(std::size_t lane, std::size_t slot) const noexcept {
    return detectors_[lane][slot].load(std::memory_order_relaxed);
  }
  float audio(std::size_t lane, std::size_t slot) const noexcept {
    return audio_[lane][slot].load(std::memory_order_relaxed);
  }

 private:
  std::array<Ring, kLaneCount> detectors_;
  std::array<Ring, kLaneCount> audio_;
  std::atomic<std::uint64_t> position_{0};
  std::atomic<std::uint32_t> sample_rate_{kDefaultSampleRate};
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the lanes are shared with the audio thread without locks");

}  // namespace brimholt::effects
