// The audio-to-editor waveform ring of the echo and the distortion: the newest 4096 raw input
// frames and delivered output frames, a write position that counts the frames pushed since
// the last clear, a sequence counter that is odd while a clear is in progress, and the host
// sample rate for the editor's labels.
//
// Threads: one writer ([audio thread] push, set_sample_rate, clear: stores only, constant
// time, no allocation, no lock) and any number of readers ([gui thread] the snapshot and the
// accessors). The writer stores a frame's words and then the new position with release
// ordering; a reader loads the sequence, the position and the frames with acquire ordering,
// so its second loads of both counters come after the copy. A reader that saw any word of frame j therefore sees
// a position of at least j, so a copy the writer overran or a clear cut through is refused.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/monitor/waveform_frame.h"
#include "framework/realtime/atomic_words.h"

namespace brimholt::echo {

class WaveformCapture {
 public:
  static constexpr std::size_t kFrames = 4096;
  static constexpr std::uint64_t kMask = kFrames - 1;
  static constexpr std::size_t kSnapshotFrames = 2048;
  static constexpr float kInitialSampleRate = 44100.0f;

  WaveformCapture() noexcept = default;
  WaveformCapture(const WaveformCapture&) = delete;
  WaveformCapture& operator=(const WaveformCapture&) = delete;

  // Stores both frames in the slot of the current position, then publishes position + 1.
  void push(core::StereoFrame input, core::StereoFrame output) noexcept {
    const std::uint64_t p = position_.load(std::memory_order_relaxed);
    input_[p & kMask].store(input);
    output_[p & kMask].store(output);
    position_.store(p + 1, std::memory_order_release);
  }

  void set_sample_rate(float rate_hz) noexcept { sample_rate_.store(rate_hz, std::memory_order_relaxed); }
  float sample_rate() const noexcept { return sample_rate_.load(std::memory_order_relaxed); }

  // Restarts the position at 0 between two increments of the sequence. The frames stay:
  // the position alone decides what a snapshot takes.
  void clear() noexcept {
    sequence_.fetch_add(1, std::memory_order_relaxed);
    position_.store(0, std::memory_order_release);
    sequence_.fetch_add(1, std::memory_order_release);
  }

  std::uint64_t position() const noexcept { return position_.load(std::memory_order_acquire); }
  std::uint64_t sequence() const noexcept { return sequence_.load(std::memory_order_acquire); }

  // Frame `index` as found in its slot (unchecked; for tests and diagnostics).
  core::WaveformFrame frame(std::uint64_t index) const noexcept {
    const core::StereoFrame in = input_[index & kMask].load();
    const core::StereoFrame out = output_[index & kMask].load();
    return {in.left, in.right, out.left, out.right};
  }

 private:
  friend struct WaveformCaptureProbe;  // tests: a clear held half-way

  std::array<realtime::AtomicWords<core::StereoFrame>, kFrames> input_;
  std::array<realtime::AtomicWords<core::StereoFrame>, kFrames> output_;
  alignas(64) std::atomic<std::uint64_t> position_{0};
  std::atomic<std::uint64_t> sequence_{0};
  std::atomic<float> sample_rate_{kInitialSampleRate};
};

using WaveformSnapshot = std::array<core::WaveformFrame, WaveformCapture::kSnapshotFrames>;

// Copies the newest min(position, 2048) frames into the end of out, oldest first, zeros in
// front. Up to three attempts; an attempt fails while a clear is in progress, when a clear
// came in between, or when the writer advanced by 2048 frames or more during the copy.
// False after three failed attempts; out then holds what the last copy wrote.
bool waveform_capture_snapshot(const WaveformCapture& capture, WaveformSnapshot& out) noexcept;

// The same with a call between the copy and the checks of each attempt: the seam through
// which tests move the writer in the middle of a copy.
using SnapshotSeam = void (*)(void* context);
bool waveform_capture_snapshot(const WaveformCapture& capture, WaveformSnapshot& out, SnapshotSeam during_copy,
                               void* context) noexcept;

// The automatic vertical range of a waveform view from the peak magnitude it shows: 15 %
// head room, at least 0.01, rounded up to 1, 2, 2.5, 5 or 10 times its power of ten. A peak
// that is not finite counts as 0.
float waveform_auto_range(float peak) noexcept;

}  // namespace brimholt::echo
