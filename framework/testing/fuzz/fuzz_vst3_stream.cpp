// Fuzz target: the VST3 chunk reader and writer against IBStreams that move a few bytes per
// call, report the end as a failed read, fail outright, or report byte counts outside what
// was asked. The control header of the input (ChunkedInput) picks chunk sizes and faults;
// the rest is the payload. A read either gives back exactly the payload or fails; after a
// fault that looks like the end (a failed or empty read) it may give back what came before.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/testing/fuzz/chunked_input.h"
#include "framework/vst3/stream.h"

namespace {

using namespace brimholt::vst3;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

class FuzzStream final : public abi::IBStream {
 public:
  explicit FuzzStream(brimholt::fuzz::ChunkedInput& input) : input_(input) {}

  bool end_as_failure = false;  // the end is a failed read of zero bytes
  bool inject_error = false;    // one read fails before the end
  bool odd_counts = false;      // some reads report a negative count (nothing read)
  bool stall_writes = false;
  bool faulted = false;
  std::string written;

  abi::tresult queryInterface(const abi::TUID, void** obj) override {
    *obj = nullptr;
    return abi::kNoInterface;
  }
  abi::uint32 addRef() override { return 1; }
  abi::uint32 release() override { return 1; }

  abi::tresult read(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_read) override {
    const std::string_view payload = input_.payload();
    if (pos_ >= payload.size()) {
      *num_bytes_read = 0;
      return end_as_failure ? abi::kResultFalse : abi::kResultOk;
    }
    if (inject_error && !faulted && input_.next(3) == 0) {
      faulted = true;
      *num_bytes_read = 0;
      return abi::kInternalError;
    }
    if (odd_counts && input_.next(4) == 0) {
      faulted = true;
      *num_bytes_read = -static_cast<abi::int32>(1 + input_.next(1000));
      return abi::kResultOk;  // read nothing, whatever the count says
    }
    const auto n = static_cast<abi::int32>(
        std::min<std::uint64_t>(input_.chunk(static_cast<std::uint64_t>(num_bytes)), payload.size() - pos_));
    std::memcpy(buffer, payload.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    *num_bytes_read = n;
    return abi::kResultOk;
  }
  abi::tresult write(void* buffer, abi::int32 num_bytes, abi::int32* num_bytes_written) override {
    if (stall_writes) {
      *num_bytes_written = 0;
      return abi::kResultOk;
    }
    const auto n = static_cast<abi::int32>(input_.chunk(static_cast<std::uint64_t>(num_bytes)));
    written.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    *num_bytes_written = n;
    return abi::kResultOk;
  }
  abi::tresult seek(abi::int64, abi::int32, abi::int64*) override { return abi::kNotImplemented; }
  abi::tresult tell(abi::int64* pos) override {
    *pos = static_cast<abi::int64>(pos_);
    return abi::kResultOk;
  }

 private:
  brimholt::fuzz::ChunkedInput& input_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brimholt::fuzz::ChunkedInput input(data, size);
  const std::uint8_t flags = input.flags();
  const std::string_view payload = input.payload();

  FuzzStream stream(input);
  stream.end_as_failure = (flags & 1) != 0;
  stream.inject_error = (flags & 2) != 0;
  stream.odd_counts = (flags & 4) != 0;
  stream.stall_writes = (flags & 8) != 0 && !payload.empty();
  const std::size_t max_bytes = (flags & 16) ? payload.size() / 2 : kMaxStateBytes;

  std::string error;
  const auto got = read_stream(&stream, max_bytes, &error);
  if (payload.size() > max_bytes && got && !stream.faulted) fail("an oversized chunk was accepted");
  if (got && *got != payload.substr(0, got->size())) fail("the read gave other bytes than the stream held");
  if (got && !stream.faulted && got->size() != payload.size()) fail("a clean read lost bytes");
  if (!got && !stream.faulted && payload.size() <= max_bytes && !payload.empty()) fail("a clean read failed");
  if (!got && error.empty()) fail("a failed read gave no reason");

  const bool wrote = write_stream(&stream, payload);
  if (stream.stall_writes && wrote) fail("a stream that takes nothing was reported as written");
  if (wrote && stream.written != payload) fail("the write delivered other bytes than asked");
  return 0;
}
