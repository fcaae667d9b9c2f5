// A ring of the newest frames one thread writes, copied by other threads as contiguous runs:
// the audio thread stores one frame per processed sample (input and output pairs, detector
// values), the editor copies the newest N of them each frame for a plot or an analyser.
//
// Thread rules: one writer at a time ([audio thread] push, push_n, stage, stage_part,
// publish, restart; another thread may take over only when the host orders the calls, as
// it orders initialize and process), any number of readers ([any thread] read_latest, peek
// and the accessors).
//
// Counters: the write count (frames published, never wrapping), the start (the write count
// at the last restart) and the epoch (restarts so far; the new start is in place before the
// new epoch shows). Frame i lives in slot i mod Capacity.
// read_latest copies the newest min(N, write count - start) frames and keeps the copy only
// when no restart came in between and the writer cannot have overwritten the oldest frame
// it copied; otherwise it retries, and reports failure after a bounded number of tries.
//
// Ordering: the writer stores a frame's words with release ordering after it published the
// previous write count, then publishes the new count with release ordering; a reader loads
// the counters (acquire), copies with acquire loads (which keep its second counter loads
// after the copy), then loads the restart counter and the write count again. A reader that
// saw any word of frame j therefore sees a write count of at least j, so a copy the writer
// overran is always caught.
//
// Real-time safety: the writer is wait-free (stores only, constant time per frame, no
// allocation); readers allocate nothing and never wait. Storage is inline: a large ring
// belongs on the heap (hold it by unique_ptr or in a shared record).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "framework/realtime/atomic_words.h"

namespace brimholt::realtime {

// What a successful copy holds.
struct FrameRead {
  std::uint64_t available = 0;    // real frames copied; the rest of the output holds default frames
  std::uint64_t write_index = 0;  // write count at which the copy was taken
  std::uint64_t epoch = 0;        // epoch the copy belongs to
};

template <class T, std::size_t Capacity>
class FrameRing {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

 public:
  static constexpr std::size_t kCapacity = Capacity;
  static constexpr std::uint64_t kMask = Capacity - 1;
  static constexpr int kDefaultReadAttempts = 3;

  // Every slot holds T{}; write count, start and epoch 0.
  FrameRing() noexcept = default;
  FrameRing(const FrameRing&) = delete;
  FrameRing& operator=(const FrameRing&) = delete;

  // ---- writer [audio thread]

  // Stores `frame` in the slot of frame `write count`, then publishes write count + 1.
  void push(const T& frame) noexcept {
    const std::uint64_t w = write_count_.load(std::memory_order_relaxed);
    slots_[w & kMask].store(frame);
    write_count_.store(w + 1, std::memory_order_release);
  }

  // n frames make(0) .. make(n - 1), each stored and published as push would: a reader sees
  // exactly what n pushes would show it (the count only stays in a register in between).
  template <class Make>
  void push_n(std::size_t n, Make&& make) noexcept {
    std::uint64_t w = write_count_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < n; ++i) {
      slots_[w & kMask].store(make(i));
      write_count_.store(++w, std::memory_order_release);
    }
  }

  // Stores the next frame (or the member `part` of it at byte `offset`, from offsetof)
  // without publishing it: readers of read_latest do not see it until publish; peek does.
  void stage(const T& frame) noexcept { slots_[write_count_.load(std::memory_order_relaxed) & kMask].store(frame); }
  template <class Part>
  void stage_part(std::size_t offset, const Part& part) noexcept {
    slots_[write_count_.load(std::memory_order_relaxed) & kMask].store_part(offset, part);
  }
  // Publishes the staged frame: write count + 1.
  void publish() noexcept {
    write_count_.store(write_count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // Starts a new run: start = write count, epoch + 1. Readers drop every earlier frame.
  // The start and the epoch change together behind their own sequence counter (odd while
  // they change), so no reader pairs a new start with the old epoch.
  void restart() noexcept {
    const std::uint64_t r = run_.load(std::memory_order_relaxed);
    run_.store(r + 1, std::memory_order_relaxed);
    start_.store(write_count_.load(std::memory_order_relaxed), std::memory_order_release);
    run_.store(r + 2, std::memory_order_release);
  }

  // ---- readers [any thread]

  // Copies the newest min(out.size(), write count - start) frames into the end of out, oldest
  // first, and fills the slots in front of them with T{}. Nothing when `attempts` copies in
  // a row were overrun or straddled a restart, and for out.size() >= Capacity. The writer
  // may publish Capacity - out.size() - 1 frames during a copy before it counts as overrun:
  // keep out well below the capacity (half of it leaves an audio block's worth many times).
  std::optional<FrameRead> read_latest(std::span<T> out, int attempts = kDefaultReadAttempts) const noexcept {
    return read_latest(out, attempts, [] {});
  }
  // The same with `after_copy` run after each attempt's copy, before its counters are read
  // again: the seam through which a test plays a writer that overtakes the copy.
  template <class AfterCopy>
  std::optional<FrameRead> read_latest(std::span<T> out, int attempts, AfterCopy&& after_copy) const noexcept {
    const std::uint64_t length = out.size();
    if (length >= Capacity) return std::nullopt;
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const std::uint64_t r = run_.load(std::memory_order_acquire);
      if (r & 1u) continue;  // a restart in progress
      const std::uint64_t w = write_count_.load(std::memory_order_acquire);
      const std::uint64_t s = start_.load(std::memory_order_acquire);
      // A start newer than the write count just read means a restart came in between: no
      // frame of this copy may be taken from before it.
      const std::uint64_t since_start = w > s ? w - s : 0;
      const std::uint64_t available = std::min(length, since_start);
      const std::uint64_t pad = length - available;
      std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pad), T{});
      for (std::uint64_t i = 0; i < available; ++i) out[pad + i] = slots_[(w - available + i) & kMask].load();
      after_copy();
      // The acquire loads keep these after the copy. Frame w - available + Capacity is the
      // first to overwrite a copied slot; a writer that reached it has published at least
      // that index.
      const std::uint64_t r2 = run_.load(std::memory_order_acquire);
      const std::uint64_t w2 = write_count_.load(std::memory_order_acquire);
      if (r2 == r && w2 - w < Capacity - length) return FrameRead{available, w, r / 2};
    }
    return std::nullopt;
  }

  // The slot of frame `index` as it is found, staged or published, unchecked: a diagnostic
  // view that accepts a frame mixing two writes.
  T peek(std::uint64_t index) const noexcept {
    return slots_[index & kMask].template load<std::memory_order_relaxed>();
  }
  // The same slot with acquire loads, for readers that check their own copies as read_latest
  // does: a later load of the write count cannot move before them, so a copy the writer
  // overran shows in that count.
  T peek_acquire(std::uint64_t index) const noexcept { return slots_[index & kMask].load(); }

  // A window of `Window` frames laid over the current run as a ring of its own, for views
  // that address frames by slot (Window a power of two, at most Capacity): the frame at
  // position p of the run (p frames after the start) sits at window slot p mod Window.
  // window_position is where the next frame goes; peek_window(slot) is the newest frame of
  // the run at that slot, as found (unchecked, like peek), or T{} when the run has none there.
  template <std::size_t Window>
  std::uint64_t window_position() const noexcept {
    static_assert(Window <= Capacity && (Window & (Window - 1)) == 0);
    return run_length() & (Window - 1);
  }
  template <std::size_t Window>
  T peek_window(std::size_t slot) const noexcept {
    static_assert(Window <= Capacity && (Window & (Window - 1)) == 0);
    const std::uint64_t s = start();
    const std::uint64_t length = run_length(s);
    if (length == 0) return T{};
    const std::uint64_t newest = length - 1;
    const std::uint64_t behind = (newest - slot) & (Window - 1);
    if (behind > newest) return T{};
    return peek(s + newest - behind);
  }

  std::uint64_t write_count() const noexcept { return write_count_.load(std::memory_order_acquire); }
  std::uint64_t start() const noexcept { return start_.load(std::memory_order_acquire); }
  std::uint64_t epoch() const noexcept { return run_.load(std::memory_order_acquire) / 2; }

 private:
  // Frames published since the start `s` (0 while a restart is under way).
  std::uint64_t run_length(std::uint64_t s) const noexcept {
    const std::uint64_t w = write_count();
    return w > s ? w - s : 0;
  }
  std::uint64_t run_length() const noexcept { return run_length(start()); }

  std::array<AtomicWords<T>, Capacity> slots_;
  alignas(64) std::atomic<std::uint64_t> write_count_{0};
  std::atomic<std::uint64_t> start_{0};
  std::atomic<std::uint64_t> run_{0};  // twice the epoch, odd during a restart
};

}  // namespace brimholt::realtime
