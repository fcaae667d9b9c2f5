// What the amplitude histogram drawer shows: bin count, channels, source pair and count
// scale. Part of the editor state: created with the editor at these defaults, kept while the
// drawer window is closed, never persisted. [gui thread] Plain value.
#pragma once

#include <array>
#include <cstdint>

namespace brimholt::eq {

struct HistogramSettings {
  // The bin counts the drawer offers.
  static constexpr std::array<std::uint64_t, 5> kBinChoices{32, 64, 128, 256, 512};

  enum Channel : std::uint8_t { kLeft = 0, kRight = 1, kMid = 2, kSide = 3 };
  enum Source : std::uint8_t { kInput = 0, kOutput = 1 };  // pair of the capture frame
  enum CountScale : std::uint8_t { kLinear = 0, kLog = 1 };

  std::uint64_t bins = 64;                                 // one of kBinChoices
  std::array<bool, 4> channels{true, true, false, false};  // shown: L, R, Mid, Side
  std::uint8_t source = kInput;
  std::uint8_t count_scale = kLinear;

  bool operator==(const HistogramSettings&) const = default;
};

}  // namespace brimholt::eq
