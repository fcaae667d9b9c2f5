// Moving a whole state through the host's byte streams, which may take or give only a few
// bytes per call. A stream that fails, or ends before the text is complete, is a failure,
// never a partial success. [main thread] Allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/clap/abi/stream.h"

namespace brimholt::clap {

// Largest state we read; anything longer is refused (states are a few kilobytes).
inline constexpr std::uint64_t kMaxStateBytes = 64ull << 20;

// Writes every byte; false when the stream reports an error or stops taking bytes.
bool write_all(const clap_ostream_t& stream, std::string_view bytes);

// Reads to the end of the stream; nullopt (with a reason) on a read error or when the
// stream holds more than max_bytes.
std::optional<std::string> read_all(const clap_istream_t& stream, std::string* error,
                                    std::uint64_t max_bytes = kMaxStateBytes);

}  // namespace brimholt::clap
