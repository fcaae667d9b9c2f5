// Splits a fuzz input into a short control header and a payload, and hands out chunk sizes
// drawn from the header: the stream fuzz targets move their payload through a host-like
// stream in pieces of these sizes. [fuzz thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimholt::fuzz {

class ChunkedInput {
 public:
  static constexpr std::size_t kHeader = 9;

  ChunkedInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    const std::size_t header = size < kHeader ? size : kHeader;
    for (std::size_t i = 0; i + 1 < header; ++i) seed = (seed ^ data[i]) * 0x100000001B3ull;
    state_ = seed | 1;
    flags_ = header == kHeader ? data[kHeader - 1] : 0;
    payload_ = std::string_view(reinterpret_cast<const char*>(data) + header, size - header);
  }

  std::string_view payload() const { return payload_; }
  // Control bits the target reads as it likes (failures to inject, limits to use).
  std::uint8_t flags() const { return flags_; }

  // A pseudo-random number in [0, bound).
  std::uint64_t next(std::uint64_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return bound == 0 ? 0 : state_ % bound;
  }
  // A chunk size in [1, limit], small ones more often than large ones.
  std::uint64_t chunk(std::uint64_t limit) {
    if (limit <= 1) return limit;
    const std::uint64_t cap = next(4) == 0 ? limit : (limit < 64 ? limit : 64);
    return 1 + next(cap);
  }

 private:
  std::uint64_t state_ = 1;
  std::uint8_t flags_ = 0;
  std::string_view payload_;
};

}  // namespace brimholt::fuzz
