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
  AtomicWords() noexcept { store<std::memory_order_relaxed>(T{}); }
  AtomicWords(const AtomicWords&) = delete;
  AtomicWords& operator=(const AtomicWords&) = delete;

  // Every word stored with `Order` (release: a reader whose acquire load sees one of these
  // words also sees what this thread wrote before). The orders are template arguments so
  // that every store compiles to one plain instruction, with no test of the order.
  template <std::memory_order Order = std::memory_order_release>
  void store(const T& value) noexcept {
    store_bytes<Order>(0, value);
  }

  // The words of `part`, a member of T at byte `offset` (offsetof), stored with `Order`; the
  // other words keep their values.
  template <std::memory_order Order = std::memory_order_release, class Part>
  void store_part(std::size_t offset, const Part& part) noexcept {
    static_assert(std::is_trivially_copyable_v<Part> && sizeof(Part) % sizeof(Word) == 0);
    store_bytes<Order>(offset / sizeof(Word), part);
  }

  // Every word loaded with `Order` (acquire: later loads of this thread are not moved before
  // these, so a counter read afterwards is read after the copy).
  template <std::memory_order Order = std::memory_order_acquire>
  T load() const noexcept {
    return std::bit_cast<T>(load_words<Order>(std::make_index_sequence<kWords>{}));
  }

 private:
  // The words of `from`'s bytes into words first, first + 1, ..., each read and stored on its
  // own. The word loops are written out at compile time, as functions of their own whose
  // arguments stay in registers: the compiler does not unroll a loop of atomic operations,
  // and would otherwise send the value through memory word by word.
  template <std::memory_order Order, class Bytes>
  void store_bytes(std::size_t first, const Bytes& from) noexcept {
    store_words<Order>(words_.data() + first, reinterpret_cast<const unsigned char*>(&from),
                       std::make_index_sequence<sizeof(Bytes) / sizeof(Word)>{});
  }
  template <std::memory_order Order, std::size_t... K>
  static void store_words(std::atomic<Word>* to, const unsigned char* bytes, std::index_sequence<K...>) noexcept {
    (to[K].store(word_at(bytes, K), Order), ...);
  }
  template <std::memory_order Order, std::size_t... K>
  std::array<Word, kWords> load_words(std::index_sequence<K...>) const noexcept {
    return {words_[K].load(Order)...};
  }
  static Word word_at(const unsigned char* bytes, std::size_t k) noexcept {
    Word w;
    std::memcpy(&w, bytes + k * sizeof(Word), sizeof(Word));
    return w;
  }

  std::array<std::atomic<Word>, kWords> words_;
};

}  // namespace brimholt::realtime
