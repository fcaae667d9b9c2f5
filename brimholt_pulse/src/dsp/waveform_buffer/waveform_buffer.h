// The waveform monitor's ring: the last 4096 stereo frames a product's process received and
// delivered, one frame per sample, for the editor to draw the newest 2048 of. The tremolo,
// the transient shaper and the distortion each own one, shared with their editor by
// reference count.
//
// One writer ([audio thread] push, set_sample_rate) and any number of readers ([gui thread]
// waveform_snapshot; the accessors [any thread]); no locks, no waiting, no allocation after
// construction. The frames live in the framework's frame ring (frame k in slot k mod 4096):
// a snapshot is kept only when the writer advanced by fewer than 2048 frames during the
// copy, so no copied slot can have been overwritten, and it is retried up to three times.
// Nothing restarts or clears the ring; a product's reset leaves it as it is, so the editor
// keeps showing the last frames.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/monitor/waveform_frame.h"
#include "framework/realtime/frame_ring.h"

namespace brimholt::pulse {

// One frame of the monitor: what process received and what it delivered for it. Also the
// snapshot entry the drawing functions read: the core's record, which the echo's and the
// distortion's capture ring hand their editors too.
using WaveformFrame = core::WaveformFrame;

// The view's window: the newest 2048 frames, oldest first.
inline constexpr std::size_t kWaveformWindow = 2048;
using WaveformSnapshot = std::array<WaveformFrame, kWaveformWindow>;

class WaveformBuffer {
 public:
  static constexpr std::size_t kCapacity = 4096;  // frames
  static constexpr int kReadAttempts = 3;
  using Ring = realtime::FrameRing<WaveformFrame, kCapacity>;

  // All frames zero, counter 0.
  explicit WaveformBuffer(float sample_rate_hz = 44100.0f) : sample_rate_hz_(sample_rate_hz) {}
  WaveformBuffer(const WaveformBuffer&) = delete;
  WaveformBuffer& operator=(const WaveformBuffer&) = delete;

  // [audio thread] One frame: stored, then published. A product pushes the output together
  // with the input it was computed from.
  void push(core::StereoFrame input, core::StereoFrame output) noexcept {
    ring_.push({input.left, input.right, output.left, output.right});
  }

  // [audio thread] The host rate the caption's window length is computed from; frames and
  // counter stay.
  void set_sample_rate(float sample_rate_hz) noexcept {
    sample_rate_hz_.store(sample_rate_hz, std::memory_order_relaxed);
  }

  // [any thread]
  float sample_rate() const noexcept { return sample_rate_hz_.load(std::memory_order_relaxed); }
  std::uint64_t counter() const noexcept { return ring_.write_count(); }  // frames pushed since creation
  const Ring& ring() const noexcept { return ring_; }

 private:
  Ring ring_;
  std::atomic<float> sample_rate_hz_;
};

// [gui thread] Copies the newest 2048 frames into `out`, oldest first, zeros in front of the
// first frame ever pushed. Up to three attempts; false when the writer overtook all three.
// `after_copy` runs inside every attempt, after its copy (tests play a fast writer there).
template <class AfterCopy>
bool waveform_snapshot(const WaveformBuffer& buffer, std::span<WaveformFrame, kWaveformWindow> out,
                       AfterCopy&& after_copy) noexcept {
  return buffer.ring().read_latest(out, WaveformBuffer::kReadAttempts, after_copy).has_value();
}
inline bool waveform_snapshot(const WaveformBuffer& buffer, std::span<WaveformFrame, kWaveformWindow> out) noexcept {
  return waveform_snapshot(buffer, out, [] {});
}

static_assert(std::atomic<float>::is_always_lock_free);

}  // namespace brimholt::pulse
