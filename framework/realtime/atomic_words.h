// A trivially copyable value kept as a row of lock-free atomic words, so that one thread may
// store it while others load it without undefined behaviour: a load that overlaps a store
// may return a mix of old and new words (a torn value), never a data race. The records and
// rings of this folder detect and drop torn copies with their counters; this type only
// moves the bytes.
//
// [any thread] every member; real-time safe: no allocation, no lock, constant time.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace brimholt::realtime {

template <class T>
class AtomicWords {
  static_assert(std::is_trivially_copyable_v<T>, "only the bytes of a value are shared");

 public:
  // Eight-byte words where the value's size and alignment allow them, else four-byte words.
  using Word = std::conditional_t<sizeof(T) % 8 == 0 && alignof(T) >= 8, std::uint64_t, std::uint32_t>;
  static_assert(sizeof(T) % sizeof(Word) == 0, "the value must be a whole number of 32-bit words");
  static_assert(std::atomic<Word>::is_always_lock_free);
  static constexpr std::size_t kWords = sizeof(T) / sizeof(Word);

  // Holds the bytes of a value-initialised T.
  AtomicWords() noexcept { store(T{}, std::memory_order_relaxed); }
  AtomicWords(const AtomicWords&) = delete;
  AtomicWords& operator=(const AtomicWords&) = delete;

  // Every word stored with `order` (release: a reader whose acquire load sees one of these
  // words also sees what this thread wrote before).
  void store(const T& value, std::memory_order order) noexcept {
    std::array<Word, kWords> bits;
    std::memcpy(bits.data(), &value, sizeof(T));
    // The word loops are written out at compile time (here and below): the compiler does not
    // unroll a loop of atomic operations, and the value would go through memory word by word.
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (words_[K].store(bits[K], order), ...);
    }(std::make_index_sequence<kWords>{});
  }

  // The words of `part`, a member of T at byte `offset` (offsetof), stored with `order`; the
  // other words keep their values.
  template <class Part>
  void store_part(std::size_t offset, const Part& part, std::memory_order order) noexcept {
    static_assert(std::is_trivially_copyable_v<Part> && sizeof(Part) % sizeof(Word) == 0);
    constexpr std::size_t n = sizeof(Part) / sizeof(Word);
    std::array<Word, n> bits;
    std::memcpy(bits.data(), &part, sizeof(Part));
    const std::size_t first = offset / sizeof(Word);
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (words_[first + K].store(bits[K], order), ...);
    }(std::make_index_sequence<n>{});
  }

  // Every word loaded with `order` (acquire: later loads of this thread are not moved before
  // these, so a counter read afterwards is read after the copy).
  T load(std::memory_order order) const noexcept {
    std::array<Word, kWords> bits;
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      ((bits[K] = words_[K].load(order)), ...);
    }(std::make_index_sequence<kWords>{});
    return std::bit_cast<T>(bits);
  }

 private:
  std::array<std::atomic<Word>, kWords> words_;
};

}  // namespace brimholt::realtime
