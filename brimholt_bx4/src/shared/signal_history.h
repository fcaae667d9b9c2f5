// The per-sample record ring through which a compressor hands its editor the recent input,
// output and gain: the audio thread appends one record per processed sample, the editor
// copies the newest 2048 once per frame without a lock. Also the gain-reduction trace of the
// history views and the reader of a guide drag's frozen scale. Shared by the three
// compressors (they link brimholt_bx4_shared, never the bus compressor's product library).
//
// Threads: one writer ([audio thread] push; [main thread, not processing] restart and
// set_sample_rate, which the host never runs beside process), any number of readers
// ([any thread] signal_history_read and the accessors). Records are words of relaxed-or-
// stronger atomics; the write count is published with release ordering after the record
// and loaded with acquire ordering; the reader copies with acquire loads, so its re-check of
// the count comes after the copy. Real-time safe: push is a few stores; readers allocate nothing and never wait.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brimholt_eq/src/shared/signal_history_view.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/memory.h"
#include "framework/realtime/frame_ring.h"

namespace brimholt::bx4 {

using SignalHistoryRecord = eq::SignalHistoryRecord;  // {input L, input R, output L, output R, gain}

class SignalHistory {
 public:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr std::size_t kSnapshotLength = 2048;
  using Ring = realtime::FrameRing<SignalHistoryRecord, kCapacity>;
  using Snapshot = std::array<SignalHistoryRecord, kSnapshotLength>;

  // Every record {0, 0, 0, 0, 1}, write index 0, 44100 Hz. Hold it by shared_ptr (80 kB).
  SignalHistory() noexcept = default;
  SignalHistory(const SignalHistory&) = delete;
  SignalHistory& operator=(const SignalHistory&) = delete;

  // [audio thread] Appends one record and publishes it.
  void push(const SignalHistoryRecord& record) noexcept { ring_.push(record); }

  // [main thread, not processing] The write index returns to 0; the stored records stay but
  // no reader shows them again.
  void restart() noexcept { ring_.restart(); }
  void set_sample_rate(float hz) noexcept { sample_rate_.store(hz, std::memory_order_relaxed); }

  // [any thread] Records written since creation or the last restart.
  std::uint64_t write_index() const noexcept { return ring_.write_count() - ring_.start(); }
  // The writer's host rate in Hz (not floored).
  float sample_rate() const noexcept { return sample_rate_.load(std::memory_order_relaxed); }

  const Ring& ring() const noexcept { return ring_; }

 private:
  Ring ring_;
  std::atomic<float> sample_rate_{44100.0f};
};

namespace detail {

// One copy of the newest records into `snapshot` (the newest last, empty records in front);
// true when the writer cannot have reached a copied slot and no restart came in between.
// `between` runs after the copy and before the re-check (tests put a writer there).
template <class Between>
bool signal_history_copy(const SignalHistory& history, SignalHistory::Snapshot& snapshot, Between&& between) noexcept {
  const SignalHistory::Ring& ring = history.ring();
  constexpr std::uint64_t kLength = SignalHistory::kSnapshotLength;
  const std::uint64_t epoch = ring.epoch();
  const std::uint64_t w = ring.write_count();
  const std::uint64_t start = ring.start();
  const std::uint64_t written = w > start ? w - start : 0;
  const std::uint64_t n = written < kLength ? written : kLength;
  for (std::uint64_t k = 0; k < kLength - n; ++k) snapshot[k] = SignalHistoryRecord{};
  // Acquire loads: the re-check of the write count below cannot move before the copy.
  for (std::uint64_t k = 0; k < n; ++k) snapshot[kLength - n + k] = ring.peek_acquire(w - n + k);
  between();
  const std::uint64_t w2 = ring.write_count();
  return ring.epoch() == epoch && w2 - w < SignalHistory::kCapacity - kLength;
}

}  // namespace detail

// [any thread] Copies the newest 2048 records into `snapshot`, at most three times while the
// writer overtakes the copy; false when all three were overtaken (the snapshot then holds
// the last copy, which nobody should draw).
template <class Between>
bool signal_history_read(const SignalHistory& history, SignalHistory::Snapshot& snapshot, Between&& between) noexcept {
  for (int attempt = 0; attempt < 3; ++attempt)
    if (detail::signal_history_copy(history, snapshot, between)) return true;
  return false;
}
inline bool signal_history_read(const SignalHistory& history, SignalHistory::Snapshot& snapshot) noexcept {
  return signal_history_read(history, snapshot, [] {});
}

// Appends the gain-reduction trace of `records` to `out`: record i (at trace position
// first_index + i) with gain g lies at x = left + (first_index + i) / divisor * width and
// y = top + 1 + r / 40 * (height - 2), r = -20 log10(max(g, 1e-10)) clamped to [0, 40] dB.
void signal_history_gain_points(std::span<const SignalHistoryRecord> records, gui::Rect rect, float divisor,
                                std::size_t first_index, std::vector<gui::Vec2>& out);

// [gui thread] The pixels-per-unit scale that a guide drag of `id` froze at its start, while
// that drag is in progress; otherwise `fallback`. Stores nothing.
float stored_value_or(const gui::GuiMemory& memory, gui::Id id, float fallback);

}  // namespace brimholt::bx4
