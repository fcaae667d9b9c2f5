#include "framework/vst3/stream.h"

#include <algorithm>

namespace brimholt::vst3 {

std::optional<std::string> read_stream(abi::IBStream* stream, std::size_t max_bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (stream == nullptr) return fail("no stream");
  std::string data;
  constexpr abi::int32 kChunk = 64 * 1024;
  for (;;) {
    const std::size_t old_size = data.size();
    if (old_size > max_bytes) return fail("state chunk too large");
    data.resize(old_size + kChunk);
    abi::int32 got = 0;
    const abi::tresult r = stream->read(data.data() + old_size, kChunk, &got);
    got = std::clamp<abi::int32>(got, 0, kChunk);
    data.resize(old_size + static_cast<std::size_t>(got));
    if (r != abi::kResultOk) {
      // Some streams report the end as a failed read of zero bytes.
      if (got == 0 && old_size > 0) break;
      if (got == 0) return fail("the stream could not be read");
    }
    if (got == 0) break;
  }
  if (data.size() > max_bytes) return fail("state chunk too large");
  return data;
}

bool write_stream(abi::IBStream* stream, std::string_view bytes) {
  if (stream == nullptr) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto want = static_cast<abi::int32>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    abi::int32 wrote = 0;
    // IBStream::write takes a non-const buffer; it does not modify it.
    const abi::tresult r = stream->write(const_cast<char*>(bytes.data() + done), want, &wrote);
    if (r != abi::kResultOk || wrote <= 0) return false;
    done += static_cast<std::size_t>(std::min(wrote, want));
  }
  return true;
}

}  // namespace brimholt::vst3
