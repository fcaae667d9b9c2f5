// The pitch corrector's scale model: the three scale patterns, the note mask of a key and
// scale, and the shared detected-scale cell.
// [any thread] scale_mask and the cell's accessors are pure or single atomic accesses;
// real-time safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

namespace brimholt::tune {

// Twelve flags for the pitch classes C, C#, D, ... B (index 0 = C).
using NoteMask = std::array<bool, 12>;

// Two masks compared as two words rather than through a library call.
inline bool same_notes(const NoteMask& a, const NoteMask& b) noexcept {
  static_assert(sizeof(NoteMask) == 12);
  std::uint64_t a0 = 0, b0 = 0;
  std::uint32_t a1 = 0, b1 = 0;
  std::memcpy(&a0, a.data(), 8);
  std::memcpy(&b0, b.data(), 8);
  std::memcpy(&a1, a.data() + 8, 4);
  std::memcpy(&b1, b.data() + 8, 4);
  return a0 == b0 && a1 == b1;
}

inline constexpr std::int32_t kScaleCount = 3;  // 0 Major, 1 Minor, 2 Harmonic minor

// Rows by scale value, columns by semitone above the key root.
inline constexpr std::array<NoteMask, kScaleCount> kScalePatterns{{
    {true, false, true, false, true, true, false, true, false, true, false, true},  // Major
    {true, false, true, true, false, true, false, true, true, false, true, false},  // Minor
    {true, false, true, true, false, true, false, true, true, false, false, true},  // Harmonic minor
}};

// The pitch classes of the scale (clamped to 0..2) on the key (any integer, taken modulo 12):
// mask[n] = pattern[(n - key) mod 12] with a remainder that is never negative.
NoteMask scale_mask(std::int32_t key, std::int32_t scale) noexcept;

struct KeyScale {
  std::int32_t key = 0;    // 0 = C .. 11 = B
  std::int32_t scale = 0;  // 0..2
};

// The detected key and scale, shared by the engine, the editor and the state restore: one
// 32-bit cell, -1 for none, otherwise key x 65536 + scale. Every access is a single atomic
// load or store, so the three writers never tear a value.
class ScaleResult {
 public:
  static constexpr std::int32_t kNone = -1;

  static constexpr std::int32_t encode(KeyScale ks) noexcept { return ks.key * 65536 + ks.scale; }
  // The key and scale a value stands for when it is usable (key <= 11, scale <= 2).
  static constexpr std::optional<KeyScale> decode(std::int32_t value) noexcept {
    if (value == kNone) return std::nullopt;
    const auto bits = static_cast<std::uint32_t>(value);
    const auto key = static_cast<std::int32_t>(bits / 65536u);
    const auto scale = static_cast<std::int32_t>(bits % 65536u);
    if (key > 11 || scale >= kScaleCount) return std::nullopt;
    return KeyScale{key, scale};
  }

  std::int32_t load() const noexcept { return value_.load(std::memory_order_relaxed); }
  void store(std::int32_t value) noexcept { value_.store(value, std::memory_order_relaxed); }
  void clear() noexcept { store(kNone); }

 private:
  std::atomic<std::int32_t> value_{kNone};
};

}  // namespace brimholt::tune
