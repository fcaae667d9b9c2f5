// Whole-chunk reads and writes on a host's IBStream. Hosts may move only a few bytes per
// call, so both loop until the chunk is done. [main thread] Allocates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/vst3/abi/base.h"

namespace brimholt::vst3 {

// Largest state chunk we accept; anything bigger is not ours.
inline constexpr std::size_t kMaxStateBytes = 64u << 20;

// Reads until the stream reports no more bytes. Nothing on a failed read or a chunk larger
// than max_bytes (the reason in *error).
std::optional<std::string> read_stream(abi::IBStream* stream, std::size_t max_bytes, std::string* error = nullptr);

// Writes every byte; false when the stream stops taking them.
bool write_stream(abi::IBStream* stream, std::string_view bytes);

}  // namespace brimholt::vst3
