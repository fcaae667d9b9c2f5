// A fixed-capacity single-producer single-consumer queue of trivially copyable records: the
// way one thread hands a stream of events to another (the editor's parameter edits to the
// audio thread, say) where none may be lost silently.
//
// Thread rules: one producer ([any thread] push) and one consumer at a time ([any thread]
// front, pop); either side may move between threads only when the host orders the calls
// (process on the audio thread, flush on the main thread while inactive).
//
// How: the producer writes a slot, then publishes the head with release ordering; the
// consumer reads the head with acquire ordering, reads the slot, then publishes the tail
// with release ordering, which the producer reads with acquire ordering before it reuses
// the slot. Each record is read only after it was published and written only after it was
// consumed, so the slots themselves are plain memory.
//
// Real-time safety: storage is allocated once in the constructor; push, front and pop are
// wait-free (constant time, no allocation, no lock). push refuses a record when the queue
// is full instead of waiting.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace brimholt::realtime {

template <class T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // Holds up to capacity records (rounded up to a power of two).
  explicit SpscRing(std::size_t capacity) : slots_(round_up(capacity)), mask_(slots_.size() - 1) {}
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t capacity() const { return slots_.size(); }

  // [producer] False when the ring is full (the record is dropped).
  bool push(const T& value) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= slots_.size()) return false;
    slots_[head & mask_] = value;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // [consumer] The oldest record, or null when the ring is empty. Valid until pop().
  const T* front() const {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[tail & mask_];
  }

  // [consumer] Drops the oldest record; call only after front() returned one.
  void pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

 private:
  static std::size_t round_up(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
  }

  std::vector<T> slots_;
  std::size_t mask_;
  alignas(64) std::atomic<std::uint64_t> head_{0};  // next slot the producer writes
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // next slot the consumer reads
};

}  // namespace brimholt::realtime
