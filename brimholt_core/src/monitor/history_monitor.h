// The last 2,048 frames of a product's aligned dry input and delivered output, for the
// editor's stereo history plot. Lives in a record shared by reference count.
// [audio thread] push (one writer); [any thread] reads; no locks, no allocation. Every value
// and the index are relaxed atomics: a reader may see a frame torn between two pushes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brimholt::core {

class HistoryMonitor {
 public:
  static constexpr std::size_t kFrames = 2048;
  static constexpr std::uint64_t kIndexMask = kFrames - 1;

  HistoryMonitor() noexcept { clear(); }
  HistoryMonitor(const HistoryMonitor&) = delete;
  HistoryMonitor& operator=(const HistoryMonitor&) = delete;

  // Zeroes the four rings and the index (the product's reset).
  void clear() noexcept;

  // Stores one frame of dry input and output at the index and advances it.
  void push(float dry_left, float dry_right, float output_left, float output_right) noexcept {
    constexpr auto r = std::memory_order_relaxed;
    const std::uint64_t i = index_.load(r);
    dry_left_[i].store(dry_left, r);
    dry_right_[i].store(dry_right, r);
    output_left_[i].store(output_left, r);
    output_right_[i].store(output_right, r);
    index_.store((i + 1) & kIndexMask, r);
  }

  // The slot the next push writes; it holds the oldest frame. Reading from here upwards
  // (wrapping) gives the frames in time order.
  std::uint64_t index() const noexcept { return index_.load(std::memory_order_relaxed); }
  float dry_left(std::size_t slot) const noexcept { return dry_left_[slot].load(std::memory_order_relaxed); }
  float dry_right(std::size_t slot) const noexcept { return dry_right_[slot].load(std::memory_order_relaxed); }
  float output_left(std::size_t slot) const noexcept { return output_left_[slot].load(std::memory_order_relaxed); }
  float output_right(std::size_t slot) const noexcept { return output_right_[slot].load(std::memory_order_relaxed); }

 private:
  using Ring = std::array<std::atomic<float>, kFrames>;
  Ring dry_left_;
  Ring dry_right_;
  Ring output_left_;
  Ring output_right_;
  std::atomic<std::uint64_t> index_{0};
};

}  // namespace brimholt::core
