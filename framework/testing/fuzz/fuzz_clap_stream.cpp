// Fuzz target: the CLAP state stream reader and writer against host streams that move a few
// bytes per call, fail, stall or over-report. The control header of the input (ChunkedInput)
// picks chunk sizes and faults; the rest is the payload. A read either gives back exactly
// the payload or fails; a write either delivers every byte or fails.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/clap/state_stream.h"
#include "framework/testing/fuzz/chunked_input.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

struct Source {
  brimholt::fuzz::ChunkedInput* input;
  std::size_t pos = 0;
  bool inject_error = false;  // one read in the middle reports an error
  bool over_report = false;   // one read claims more bytes than asked
  bool faulted = false;
};

int64_t read_some(const clap_istream_t* stream, void* buffer, uint64_t size) {
  auto& s = *static_cast<Source*>(stream->ctx);
  const std::string_view payload = s.input->payload();
  if (s.pos >= payload.size()) return 0;
  if ((s.inject_error || s.over_report) && !s.faulted && s.input->next(3) == 0) {
    s.faulted = true;
    return s.inject_error ? -1 : static_cast<int64_t>(size + 1);
  }
  const uint64_t n = std::min<uint64_t>(s.input->chunk(size), payload.size() - s.pos);
  std::memcpy(buffer, payload.data() + s.pos, n);
  s.pos += n;
  return static_cast<int64_t>(n);
}

struct Sink {
  brimholt::fuzz::ChunkedInput* input;
  std::string written;
  bool stall = false;  // takes nothing, many times in a row
};

int64_t write_some(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
  auto& s = *static_cast<Sink*>(stream->ctx);
  if (s.stall) return 0;
  if (s.input->next(8) == 0) return 0;  // a call that takes nothing now and then
  const uint64_t n = s.input->chunk(size);
  s.written.append(static_cast<const char*>(buffer), n);
  return static_cast<int64_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brimholt;
  fuzz::ChunkedInput input(data, size);
  const std::uint8_t flags = input.flags();
  const std::string_view payload = input.payload();

  Source source{&input, 0, false, false, false};
  source.inject_error = (flags & 1) != 0;
  source.over_report = (flags & 2) != 0;
  const std::uint64_t max_bytes = (flags & 4) ? payload.size() / 2 : clap::kMaxStateBytes;
  clap_istream_t in{&source, read_some};
  std::string error;
  const auto got = clap::read_all(in, &error, max_bytes);
  const bool should_fail = source.faulted || payload.size() > max_bytes;
  if (got && should_fail) fail("a failed or oversized read was reported as success");
  if (!got && !should_fail) fail("a clean read failed");
  if (got && *got != payload) fail("the read gave other bytes than the stream held");
  if (!got && error.empty()) fail("a failed read gave no reason");

  Sink sink{&input, {}, false};
  sink.stall = (flags & 8) != 0 && !payload.empty();
  clap_ostream_t out{&sink, write_some};
  const bool wrote = clap::write_all(out, payload);
  if (sink.stall && wrote) fail("a stream that takes nothing was reported as written");
  if (wrote && sink.written != payload) fail("the write delivered other bytes than asked");
  return 0;
}
