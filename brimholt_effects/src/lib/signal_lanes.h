// The per-sample lanes through which a product shows its editor what the processor just did:
// six audio lanes (aligned input, delivered output and their difference, per channel) and six
// detector lanes of the product's own meaning, 2048 samples each, sharing one write position.
// The plug-in creates the record in its constructor and shares it by reference count with its
// editor; it is freed with its last holder. A frame ring (framework/realtime/frame_ring.h) of
// twelve-lane frames, twice as long as the view so a reader copying the newest 2048 leaves
// the writer room to go on.
//
// [audio thread] push_audio, push_detectors, clear, set_sample_rate (one writer: initialize,
// reset and process); real-time safe: constant time, no allocation, no lock.
// [any thread] the readers. read_latest copies the newest frames whole and tells when the
// writer overtook the copy; position and the per-slot accessors read slots as they are found
// (a frame written meanwhile may mix samples of two pushes: a display artefact only).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/realtime/frame_ring.h"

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

  // One sample of all twelve lanes, as read_latest copies it.
  struct Frame {
    std::array<float, kLaneCount> audio{};      // AudioLane order
    std::array<float, kLaneCount> detectors{};  // the product's order
  };

  // Every slot 0.0, position 0, sample rate 48000.
  SignalLanes() noexcept = default;
  SignalLanes(const SignalLanes&) = delete;
  SignalLanes& operator=(const SignalLanes&) = delete;

  // Stores the six audio lanes of the sample at the current position: input, output and
  // output minus input (in single precision) per channel. Does not move the position.
  void push_audio(StereoSample input, StereoSample output) noexcept {
    const std::array<float, kLaneCount> audio{input.left,  output.left,  output.left - input.left,
                                              input.right, output.right, output.right - input.right};
    ring_.stage_part(offsetof(Frame, audio), audio);
    audio_staged_.store(true, std::memory_order_relaxed);
  }

  // Stores detector lane k = values[k] at the current position (unchanged, whatever the
  // value), then advances the position by one, wrapping after 2047.
  void push_detectors(const std::array<float, kLaneCount>& values) noexcept {
    // A sample whose audio was not pushed keeps the audio of the slot's previous sample.
    if (!audio_staged_.load(std::memory_order_relaxed))
      ring_.stage_part(offsetof(Frame, audio), ring_.peek_window<kLength>(position()).audio);
    ring_.stage_part(offsetof(Frame, detectors), values);
    ring_.publish();
    audio_staged_.store(false, std::memory_order_relaxed);
  }

  // Empties the twelve lanes (every slot reads 0.0) and the position (the product's reset).
  // The sample rate keeps its value.
  void clear() noexcept;

  // Stores the host rate (the product's initialize), truncated towards zero with saturation:
  // negative or NaN gives 0, above the 32-bit range gives 4294967295.
  void set_sample_rate(float host_rate_hz) noexcept;

  // ---- readers
  // The newest min(out.size(), samples since the last clear) frames at the end of out, oldest
  // first, zero frames in front; nothing when the writer overtook the copy three times in a
  // row (out longer than kLength makes that likelier).
  std::optional<realtime::FrameRead> read_latest(std::span<Frame> out) const noexcept { return ring_.read_latest(out); }
  // The slot the next sample goes to (0..2047): also the oldest slot of every lane.
  std::uint64_t position() const noexcept { return ring_.window_position<kLength>(); }
  // Rate of the lanes in Hz; 0 is possible (readers guard their divisions).
  std::uint32_t sample_rate() const noexcept { return sample_rate_.load(std::memory_order_relaxed); }
  // One slot of one lane, as found; the slot at position holds the audio of a sample being
  // pushed once push_audio stored it.
  float detector(std::size_t lane, std::size_t slot) const noexcept {
    return ring_.peek_window<kLength>(slot).detectors[lane];
  }
  float audio(std::size_t lane, std::size_t slot) const noexcept {
    if (audio_staged_.load(std::memory_order_relaxed) && slot == position())
      return ring_.peek(ring_.write_count()).audio[lane];
    return ring_.peek_window<kLength>(slot).audio[lane];
  }

 private:
  realtime::FrameRing<Frame, 2 * kLength> ring_;
  std::atomic<bool> audio_staged_{false};  // push_audio stored the sample at the position
  std::atomic<std::uint32_t> sample_rate_{kDefaultSampleRate};
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the lanes are shared with the audio thread without locks");

}  // namespace brimholt::effects
