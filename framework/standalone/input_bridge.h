// Carries captured input to the render side of a back end whose input and output devices run
// on separate clocks (WASAPI). The capture thread appends frames as its device delivers them;
// the render thread takes one period at a time and keeps the ring near a target fill: it
// starts (and restarts after an underrun) only once the target is reached, and when the
// input's clock runs fast and the fill grows past the target by more than a period and a
// margin, it skips the oldest frames back to the target. A writer that finds the ring full
// drops what does not fit. Either way the input jumps once instead of drifting into ever
// longer latency or repeated clicks.
//
// Thread rules: one writer ([capture thread] write), one reader ([render thread] read);
// counters may be read anywhere. Wait-free on both sides: storage is allocated in the
// constructor, each call is a bounded copy and a few atomic loads and stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace brimholt::standalone {

class InputBridge {
 public:
  // capacity_frames > 0; target_frames is clamped to the capacity.
  InputBridge(std::uint32_t channels, std::uint32_t capacity_frames, std::uint32_t target_frames);
  InputBridge(const InputBridge&) = delete;
  InputBridge& operator=(const InputBridge&) = delete;

  // [capture thread] Appends frames of interleaved samples (channels() per frame); a null
  // pointer appends silence. Returns the frames kept (the rest did not fit).
  std::uint32_t write(const float* interleaved, std::uint32_t frames) noexcept;

  // [render thread] Fills planar[c][0, frames) for every channel (null pointers are
  // skipped): the oldest frames when running, silence while waiting for the target fill.
  void read(float* const* planar, std::uint32_t frames) noexcept;

  std::uint32_t channels() const { return channels_; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t target() const { return target_; }
  // [any thread] Frames written and not yet read.
  std::uint32_t fill() const noexcept;
  // [any thread] Event counts since construction.
  std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  std::uint64_t overruns() const { return overruns_.load(std::memory_order_relaxed); }
  std::uint64_t skips() const { return skips_.load(std::memory_order_relaxed); }

 private:
  void copy_out(std::uint64_t from, float* const* planar, std::uint32_t offset, std::uint32_t frames) noexcept;

  const std::uint32_t channels_;
  const std::uint32_t capacity_;
  const std::uint32_t target_;
  std::vector<float> samples_;  // capacity_ x channels_, interleaved; frame i in slot i mod capacity_

  alignas(64) std::atomic<std::uint64_t> written_{0};  // frames written (writer's)
  alignas(64) std::atomic<std::uint64_t> read_{0};     // frames consumed (reader's)
  bool running_ = false;                               // reader's
  std::atomic<std::uint64_t> underruns_{0};
  std::atomic<std::uint64_t> overruns_{0};
  std::atomic<std::uint64_t> skips_{0};
};

}  // namespace brimholt::standalone
