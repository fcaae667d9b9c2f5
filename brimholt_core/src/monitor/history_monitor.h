// The last 2,048 frames of a product's aligned dry input and delivered output, for the
// editor's stereo history plot. Lives in a record shared by reference count. A frame ring
// (framework/realtime/frame_ring.h) twice as long as the view, so that a reader copying the
// newest 2,048 frames leaves the writer room to go on.
//
// [audio thread] push, clear (one writer); real-time safe: constant time, no allocation, no
// lock. [any thread] read_latest copies the newest frames and tells when the writer
// overtook the copy; index and the per-slot accessors read slots as they are found (a frame
// written meanwhile may mix two pushes) for callers that address the view by slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/realtime/frame_ring.h"

namespace brimholt::core {

// One pushed frame.
struct HistoryFrame {
  float dry_left = 0.0f;
  float dry_right = 0.0f;
  float output_left = 0.0f;
  float output_right = 0.0f;
};

class HistoryMonitor {
 public:
  static constexpr std::size_t kFrames = 2048;  // the view
  static constexpr std::uint64_t kIndexMask = kFrames - 1;

  // Every frame zero, index 0.
  HistoryMonitor() noexcept = default;
  HistoryMonitor(const HistoryMonitor&) = delete;
  HistoryMonitor& operator=(const HistoryMonitor&) = delete;

  // Empties the view: every slot reads zero and the index 0 (the product's reset).
  void clear() noexcept { ring_.restart(); }

  // Stores one frame of dry input and output at the index and advances it.
  void push(float dry_left, float dry_right, float output_left, float output_right) noexcept {
    ring_.push({dry_left, dry_right, output_left, output_right});
  }

  // The newest min(out.size(), frames since the last clear) frames at the end of out, oldest
  // first, zero frames in front; nothing when the writer overtook the copy three times in a
  // row (out longer than kFrames makes that likelier).
  std::optional<realtime::FrameRead> read_latest(std::span<HistoryFrame> out) const noexcept {
    return ring_.read_latest(out);
  }

  // The slot the next push writes; it holds the oldest frame. Reading from here upwards
  // (wrapping) gives the frames in time order.
  std::uint64_t index() const noexcept { return ring_.window_position<kFrames>(); }
  float dry_left(std::size_t slot) const noexcept { return at(slot).dry_left; }
  float dry_right(std::size_t slot) const noexcept { return at(slot).dry_right; }
  float output_left(std::size_t slot) const noexcept { return at(slot).output_left; }
  float output_right(std::size_t slot) const noexcept { return at(slot).output_right; }

 private:
  HistoryFrame at(std::size_t slot) const noexcept { return ring_.peek_window<kFrames>(slot); }

  realtime::FrameRing<HistoryFrame, 2 * kFrames> ring_;
};

}  // namespace brimholt::core
