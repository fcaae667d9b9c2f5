#include "framework/clap/state_stream.h"

#include <algorithm>

namespace brimholt::clap {

bool write_all(const clap_ostream_t& stream, std::string_view bytes) {
  if (!stream.write) return false;
  std::size_t done = 0;
  // A stream that keeps taking nothing is broken; give up instead of spinning.
  int idle_calls = 0;
  while (done < bytes.size()) {
    const std::int64_t n = stream.write(&stream, bytes.data() + done, bytes.size() - done);
    if (n < 0 || static_cast<std::uint64_t>(n) > bytes.size() - done) return false;
    if (n == 0) {
      if (++idle_calls > 16) return false;
      continue;
    }
    idle_calls = 0;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> read_all(const clap_istream_t& stream, std::string* error, std::uint64_t max_bytes) {
  auto fail = [error](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!stream.read) return fail("the stream has no read function");
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const std::int64_t n = stream.read(&stream, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) return fail("the host's stream reported a read error");
    if (static_cast<std::uint64_t>(n) > sizeof chunk) return fail("the host's stream returned more bytes than asked");
    if (bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) return fail("the stored state is too large");
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace brimholt::clap
