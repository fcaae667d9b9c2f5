// A record one thread publishes whole and other threads copy whole: the last value the
// audio thread handed out (filter coefficients in use, a block's measurements), read by the
// editor once per frame. A reader never sees a torn record: a copy that overlapped a
// publication is detected and dropped.
//
// Thread rules: one writer at a time ([audio thread] publish; another thread may take over
// only when the host orders the calls, as it orders initialize and process), any number of
// readers ([any thread] read, sequence).
//
// How: a sequence counter, even while the record is stable. publish stores the counter + 1
// (odd), then every word of the record with release ordering (so a reader that loads one of
// them also sees the odd counter), then the counter + 2 with release ordering. read loads the
// counter (acquire), skips an odd one, copies the words with acquire loads (which keep the
// second counter load after the copy) and keeps the copy only when the counter is unchanged.
//
// Real-time safety: publish is wait-free (a fixed number of plain stores, no read-modify-
// write, no allocation); read allocates nothing and gives up after `attempts` tries in a
// row that met a publication in progress, so it never spins on a busy writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "framework/realtime/atomic_words.h"

namespace brimholt::realtime {

template <class T>
class PublishedRecord {
 public:
  static constexpr int kDefaultReadAttempts = 3;

  // Holds `initial` (a value-initialised T by default) at sequence 0: what a reader gets
  // until the first publish.
  PublishedRecord() noexcept = default;
  explicit PublishedRecord(const T& initial) noexcept { record_.template store<std::memory_order_relaxed>(initial); }
  PublishedRecord(const PublishedRecord&) = delete;
  PublishedRecord& operator=(const PublishedRecord&) = delete;

  // [audio thread] Replaces the record; the sequence grows by 2.
  void publish(const T& value) noexcept {
    const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    record_.store(value);
    sequence_.store(s + 2, std::memory_order_release);
  }

  // [any thread] A consistent copy, or nothing when `attempts` tries in a row overlapped a
  // publication.
  std::optional<T> read(int attempts = kDefaultReadAttempts) const noexcept {
    for (int attempt = 0; attempt < attempts; ++attempt) {
      const std::uint64_t s = sequence_.load(std::memory_order_acquire);
      if (s & 1u) continue;
      const T copy = record_.load();
      if (sequence_.load(std::memory_order_relaxed) == s) return copy;
    }
    return std::nullopt;
  }

  // [any thread] Even while stable, odd during a publication; twice the publications so far.
  std::uint64_t sequence() const noexcept { return sequence_.load(std::memory_order_acquire); }

 private:
  AtomicWords<T> record_;
  std::atomic<std::uint64_t> sequence_{0};
};

}  // namespace brimholt::realtime
