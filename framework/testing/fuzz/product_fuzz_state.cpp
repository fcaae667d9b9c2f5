// Fuzz target: bytes as the host's state chunk. A refused chunk must leave the instance's
// state bit for bit as it was; an accepted one must leave every parameter in range, and the
// next block must be finite. Inputs of odd length start from the heavy state, even ones
// from the defaults, so both kinds of previous state are kept. One instance per baseline
// serves the whole run: an accepted input is followed by a restore of the baseline, a
// refused one by a reset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/testing/fuzz/product_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brimholt;
  fuzz::Shared& shared = fuzz::shared_host(size % 2 == 1);
  testing::OfflineHost& host = *shared.host;
  const std::string_view chunk(reinterpret_cast<const char*>(data), size);
  const bool accepted = host.restore_state(chunk);
  if (!accepted) {
    if (!host.instance().get_state().identical(shared.baseline)) fuzz::fail("a refused state changed the instance");
  } else {
    fuzz::check_params(host.instance(), "after an accepted state");
  }
  fuzz::check_block(host, "the block after a state restore");
  if (accepted) {
    fuzz::restore_baseline(shared);
  } else {
    host.reset();
  }
  return 0;
}
