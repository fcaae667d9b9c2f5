// The band selection of the equaliser's editor: a set of band slot indexes, iterated in
// ascending order. It is a bit set, so copying it in and out of GUI memory every frame
// allocates nothing. Indexes 0..31 can be held (bands are 0..11; the main panel prunes
// anything else before the plot and the band panel see it).
// [any thread] Plain value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>

namespace brimholt::eq {

class BandSelection {
 public:
  static constexpr std::size_t kCapacity = 32;

  constexpr BandSelection() = default;
  constexpr BandSelection(std::initializer_list<std::size_t> indexes) {
    for (const std::size_t i : indexes) insert(i);
  }
  static constexpr BandSelection from_bits(std::uint32_t bits) {
    BandSelection s;
    s.bits_ = bits;
    return s;
  }

  constexpr bool contains(std::size_t index) const { return index < kCapacity && (bits_ >> index & 1u) != 0; }
  // Whether the index was not held before. An index of kCapacity or more is not held.
  constexpr bool insert(std::size_t index) {
    if (index >= kCapacity || contains(index)) return false;
    bits_ |= 1u << index;
    return true;
  }
  // Whether the index was held.
  constexpr bool erase(std::size_t index) {
    if (!contains(index)) return false;
    bits_ &= ~(1u << index);
    return true;
  }
  // Removes a held index, inserts one that is not held.
  constexpr void toggle(std::size_t index) {
    if (!erase(index)) insert(index);
  }
  constexpr void clear() { bits_ = 0; }
  // Exactly {index}.
  constexpr void set_only(std::size_t index) {
    clear();
    insert(index);
  }

  constexpr bool empty() const { return bits_ == 0; }
  constexpr std::size_t size() const { return static_cast<std::size_t>(std::popcount(bits_)); }
  // The smallest index held.
  constexpr std::optional<std::size_t> first() const {
    if (bits_ == 0) return std::nullopt;
    return static_cast<std::size_t>(std::countr_zero(bits_));
  }
  constexpr std::uint32_t bits() const { return bits_; }

  class iterator {
   public:
    using value_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    constexpr iterator() = default;
    constexpr explicit iterator(std::uint32_t rest) : rest_(rest) {}
    constexpr std::size_t operator*() const { return static_cast<std::size_t>(std::countr_zero(rest_)); }
    constexpr iterator& operator++() {
      rest_ &= rest_ - 1u;  // drop the lowest index
      return *this;
    }
    constexpr iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    constexpr bool operator==(const iterator&) const = default;

   private:
    std::uint32_t rest_ = 0;
  };
  constexpr iterator begin() const { return iterator(bits_); }
  constexpr iterator end() const { return iterator(0); }

  constexpr bool operator==(const BandSelection&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

}  // namespace brimholt::eq
