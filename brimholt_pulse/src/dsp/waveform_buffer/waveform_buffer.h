// The waveform monitor's ring: the last 4096 stereo frames a product's process received and
// delivered, one frame per sample, for the editor to draw the newest 2048 of. The tremolo,
// the transient shaper and the distortion each own one, shared with their editor by
// reference count.
//
// One writer ([audio thread] push, set_sample_rate) and any number of readers ([gui thread]
// waveform_snapshot, the accessors: [any thread]); no locks, no waiting, no allocation after
// construction. Frame k lives in slot k mod 4096; every word of a slot is an atomic stored
// with release order before the frame counter is published (release), so a reader whose
// acquire load sees a newer frame also sees the counter that makes it reject the copy. A
// reader brackets its copy with two counter reads (a full fence before the second) and
// keeps it only when the writer advanced by fewer than 2048 frames meanwhile: then no copied
// slot can have been overwritten. Nothing clears the ring; a product's reset leaves it as it
// is, so the editor keeps showing the last frames.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brimholt_core/src/delay/delay_line.h"

namespace brimholt::pulse {

// One frame of the monitor: what process received and what it delivered for it. Also the
// snapshot entry the drawing functions read; rings of other products can hold it as is.
struct WaveformFrame {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;
  float output_right = 0.0f;
  bool operator==(const WaveformFrame&) const = default;
};

// The view's window: the newest 2048 frames, oldest first.
inline constexpr std::size_t kWaveformWindow = 2048;
using WaveformSnapshot = std::array<WaveformFrame, kWaveformWindow>;

class WaveformBuffer {
 public:
  static constexpr std::uint64_t kCapacity = 4096;  // frames
  static constexpr std::uint64_t kMask = kCapacity - 1;
  static constexpr int kReadAttempts = 3;

  // All frames zero, counter 0.
  explicit WaveformBuffer(float sample_rate_hz = 44100.0f) : sample_rate_hz_(sample_rate_hz) {}
  WaveformBuffer(const WaveformBuffer&) = delete;
  WaveformBuffer& operator=(const WaveformBuffer&) = delete;

  // [audio thread] Stores the frame in slot counter mod 4096, then publishes counter + 1. A
  // product pushes the output together with the input it was computed from.
  void push(core::StereoFrame input, core::StereoFrame output) noexcept {
    const std::uint64_t k = counter_.load(std::memory_order_relaxed);
    Slot& s = slots_[k & kMask];
    s.input_left.store(input.left, std::memory_order_release);
    s.input_right.store(input.right, std::memory_order_release);
    s.output_left.store(output.left, std::memory_order_release);
    s.output_right.store(output.right, std::memory_order_release);
    counter_.store(k + 1, std::memory_order_release);
  }

  // [audio thread] The host rate the caption's window length is computed from; frames and
  // counter stay.
  void set_sample_rate(float sample_rate_hz) noexcept { sample_rate_hz_.store(sample_rate_hz, std::memory_order_relaxed); }

  // [any thread]
  float sample_rate() const noexcept { return sample_rate_hz_.load(std::memory_order_relaxed); }
  std::uint64_t counter() const noexcept { return counter_.load(std::memory_order_acquire); }

  // [gui thread] One copy of the newest frames into `out`: entries before the first frame
  // pushed are zero. Returns the counter read before the copy. `between` runs after the copy
  // and before the second counter read (the seam through which tests play a fast writer).
  struct CopyResult {
    std::uint64_t before = 0;
    std::uint64_t after = 0;
    bool consistent() const noexcept { return after - before < kWaveformWindow; }
  };
  template <class Between>
  CopyResult copy_newest(std::span<WaveformFrame, kWaveformWindow> out, Between&& between) const noexcept;

 private:
  struct Slot {
    std::atomic<float> input_left{0.0f};
    std::atomic<float> input_right{0.0f};
    std::atomic<float> output_left{0.0f};
    std::atomic<float> output_right{0.0f};
  };

  std::array<Slot, kCapacity> slots_{};
  std::atomic<std::uint64_t> counter_{0};
  std::atomic<float> sample_rate_hz_;
};

template <class Between>
WaveformBuffer::CopyResult WaveformBuffer::copy_newest(std::span<WaveformFrame, kWaveformWindow> out,
                                                       Between&& between) const noexcept {
  constexpr auto kAcquire = std::memory_order_acquire;
  const std::uint64_t c0 = counter_.load(kAcquire);
  const std::uint64_t n = c0 < kWaveformWindow ? c0 : kWaveformWindow;
  const std::size_t pad = kWaveformWindow - static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < pad; ++i) out[i] = WaveformFrame{};
  for (std::size_t i = pad; i < kWaveformWindow; ++i) {
    const Slot& s = slots_[(c0 - kWaveformWindow + i) & kMask];
    out[i] = {s.input_left.load(kAcquire), s.input_right.load(kAcquire), s.output_left.load(kAcquire),
              s.output_right.load(kAcquire)};
  }
  between();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return {c0, counter_.load(std::memory_order_seq_cst)};
}

// [gui thread] Copies the newest 2048 frames into `out`, oldest first, zeros in front of the
// first frame ever pushed. Up to three attempts; returns whether the last one was consistent
// (the writer advanced by fewer than 2048 frames during it). `between` runs inside every
// attempt, after its copy (tests).
template <class Between>
bool waveform_snapshot(const WaveformBuffer& buffer, std::span<WaveformFrame, kWaveformWindow> out,
                       Between&& between) noexcept {
  bool ok = false;
  for (int attempt = 0; attempt < WaveformBuffer::kReadAttempts && !ok; ++attempt) {
    ok = buffer.copy_newest(out, between).consistent();
  }
  return ok;
}
inline bool waveform_snapshot(const WaveformBuffer& buffer, std::span<WaveformFrame, kWaveformWindow> out) noexcept {
  return waveform_snapshot(buffer, out, [] {});
}

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace brimholt::pulse
