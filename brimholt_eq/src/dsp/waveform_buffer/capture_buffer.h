// The equaliser's capture ring: every processed stereo frame (input, delivered output and a
// gain value), written by the audio thread and copied by the editor's analyser, histogram
// and history view on the GUI thread. A frame ring (framework/realtime/frame_ring.h) of
// 262,144 frames plus the capture sample rate.
//
// One writer ([audio thread] push, push_frames, restart) and any number of readers ([any
// thread] read_latest and the accessors); no locks, no waiting. A restart (initialize,
// reset) moves the start to the current write count and increments the epoch, so readers
// drop what came before. A reader copies the newest frames and keeps the copy only when the
// epoch did not change and the writer cannot have reached the oldest copied slot meanwhile;
// a torn frame is a rejected copy, never undefined behaviour. push and restart are real-time
// safe; the ring is allocated once, on the heap, by the constructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "framework/realtime/frame_ring.h"

namespace brimholt::eq {

struct CaptureFrame {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;  // after bypass, delta and output gain
  float output_right = 0.0f;
  float gain = 1.0f;  // linear; the equaliser always writes 1
  bool operator==(const CaptureFrame&) const = default;
};

class CaptureBuffer {
 public:
  static constexpr std::uint64_t kCapacity = 262'144;  // frames
  static constexpr std::uint64_t kMask = kCapacity - 1;
  static constexpr std::size_t kMaxAnalysisSize = 131'072;  // longest copy a reader may ask for
  static constexpr int kReadAttempts = 3;

  // What a successful copy holds: available (real frames copied; the rest of the output is
  // default frames), write_index (write count at which the copy was taken), epoch.
  using Read = realtime::FrameRead;

  // Every slot holds the default frame; sample rate 44100 Hz, epoch 0.
  CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;

  // [audio thread] Stores one frame in slot write_count AND kMask, then publishes
  // write_count + 1.
  void push(float input_left, float input_right, float output_left, float output_right, float gain) noexcept {
    ring_->push({input_left, input_right, output_left, output_right, gain});
  }

  // [audio thread] Frames 0 .. n - 1 of the arrays, each stored and published as push
  // would: a reader sees exactly what n pushes would show it.
  void push_frames(const float* input_left, const float* input_right, const float* output_left,
                   const float* output_right, float gain, std::size_t n) noexcept {
    ring_->push_n(n, [&](std::size_t i) {
      return CaptureFrame{input_left[i], input_right[i], output_left[i], output_right[i], gain};
    });
  }

  // [audio thread] Starts a new run at a sample rate (initialize) or at the current one
  // (reset): start = write count, epoch + 1.
  void restart(float sample_rate_hz) noexcept;
  void restart() noexcept { ring_->restart(); }

  // [any thread] Copies the newest min(out.size(), write count - start) frames into the end
  // of out, oldest first, and fills the slots in front of them with default frames. Retries
  // a copy that was overrun or straddled a restart; nothing after three failures. Asking
  // for more than kMaxAnalysisSize frames stops the program.
  std::optional<Read> read_latest(std::span<CaptureFrame> out) const noexcept;

  // [any thread]
  std::uint64_t write_count() const noexcept { return ring_->write_count(); }
  std::uint64_t start() const noexcept { return ring_->start(); }
  std::uint64_t epoch() const noexcept { return ring_->epoch(); }
  float sample_rate_hz() const noexcept { return sample_rate_hz_.load(std::memory_order_acquire); }

 private:
  using Ring = realtime::FrameRing<CaptureFrame, kCapacity>;
  std::unique_ptr<Ring> ring_;
  std::atomic<float> sample_rate_hz_{44100.0f};
};

static_assert(std::atomic<float>::is_always_lock_free);

}  // namespace brimholt::eq
