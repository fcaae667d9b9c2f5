#include "framework/standalone/input_bridge.h"

#include <algorithm>
#include <cstring>

namespace brimholt::standalone {

InputBridge::InputBridge(std::uint32_t channels, std::uint32_t capacity_frames, std::uint32_t target_frames)
    : channels_(channels),
      capacity_(std::max<std::uint32_t>(1, capacity_frames)),
      target_(std::min(target_frames, capacity_)),
      samples_(static_cast<std::size_t>(capacity_) * channels, 0.0f) {}

std::uint32_t InputBridge::fill() const noexcept {
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  return static_cast<std::uint32_t>(w - std::min(r, w));
}

std::uint32_t InputBridge::write(const float* interleaved, std::uint32_t frames) noexcept {
  const std::uint64_t w = written_.load(std::memory_order_relaxed);
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const auto free_frames = static_cast<std::uint32_t>(capacity_ - (w - r));
  const std::uint32_t kept = std::min(frames, free_frames);
  if (kept < frames) overruns_.fetch_add(1, std::memory_order_relaxed);
  std::uint32_t done = 0;
  while (done < kept) {
    const auto slot = static_cast<std::uint32_t>((w + done) % capacity_);
    const std::uint32_t run = std::min(kept - done, capacity_ - slot);
    float* to = samples_.data() + static_cast<std::size_t>(slot) * channels_;
    const std::size_t count = static_cast<std::size_t>(run) * channels_;
    if (interleaved) {
      std::memcpy(to, interleaved + static_cast<std::size_t>(done) * channels_, count * sizeof(float));
    } else {
      std::fill_n(to, count, 0.0f);
    }
    done += run;
  }
  written_.store(w + kept, std::memory_order_release);
  return kept;
}

void InputBridge::copy_out(std::uint64_t from, float* const* planar, std::uint32_t offset,
                           std::uint32_t frames) noexcept {
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float* frame = samples_.data() + static_cast<std::size_t>((from + i) % capacity_) * channels_;
    for (std::uint32_t c = 0; c < channels_; ++c) {
      if (planar[c]) planar[c][offset + i] = frame[c];
    }
  }
}

void InputBridge::read(float* const* planar, std::uint32_t frames) noexcept {
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  std::uint64_t available = w - r;

  if (!running_) {
    // Start once a period can be taken with the target still held behind it (or the ring is
    // full, when a period and the target do not both fit).
    if (available < std::min<std::uint64_t>(static_cast<std::uint64_t>(target_) + frames, capacity_)) {
      for (std::uint32_t c = 0; c < channels_; ++c) {
        if (planar[c]) std::fill_n(planar[c], frames, 0.0f);
      }
      return;
    }
    running_ = true;
  }

  // The input runs fast: drop the oldest frames back to the target fill. The margin keeps
  // the jitter of two device periods from causing skips.
  const std::uint64_t margin = std::max<std::uint64_t>(frames, capacity_ / 8);
  if (available > static_cast<std::uint64_t>(target_) + frames + margin) {
    const std::uint64_t skip = available - target_ - frames;
    r += skip;
    available -= skip;
    skips_.fetch_add(1, std::memory_order_relaxed);
  }

  const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(available, frames));
  copy_out(r, planar, 0, taken);
  if (taken < frames) {
    // Underrun: the rest of the period is silent and the next start waits for the target.
    for (std::uint32_t c = 0; c < channels_; ++c) {
      if (planar[c]) std::fill_n(planar[c] + taken, frames - taken, 0.0f);
    }
    underruns_.fetch_add(1, std::memory_order_relaxed);
    running_ = false;
  }
  read_.store(r + taken, std::memory_order_release);
}

}  // namespace brimholt::standalone
