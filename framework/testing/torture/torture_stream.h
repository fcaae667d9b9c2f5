// The random stream most torture checks are built on: blocks of random sizes (empty ones
// and maximum ones included) with random events and transports, and between blocks the
// host actions a check asks for (reset, reactivation at another rate and maximum block
// size, audio-thread flushes, calls with other channel counts or in place). Every block's
// status and output are checked. Deterministic for a given fuzzer seed. [test thread]
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "framework/testing/torture/clap_driver.h"
#include "framework/testing/torture/event_fuzzer.h"

namespace brimholt::testing::torture {

// The rates every product must run at.
inline const std::vector<double> kRequiredRates = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

struct StreamOptions {
  std::vector<double> rates{48000.0};  // first activation and reactivations pick from these
  std::vector<std::uint32_t> max_frames{512};
  int blocks = 100;
  double empty_block_chance = 0.05;
  double full_block_chance = 0.15;  // a block of exactly the maximum size
  EventMix events;
  double transport_chance = 0.5;  // the block carries a transport (else none at all)
  double reset_chance = 0.0;
  double reactivate_chance = 0.0;
  double flush_chance = 0.0;          // params.flush between blocks (audio thread while active)
  double shape_chance = 0.0;          // 0, 1 or 2 channels on each port, in place or not
  bool check_output = true;           // invalid output fails the stream (error statuses always do)
  std::function<void()> after_block;  // called after every block that passed its checks
};

// Runs the stream on `driver` (activating it first when it is inactive); returns false
// after the first block with an error status or invalid output, which it reports as a test
// failure naming `what`, the block and the host's settings.
bool run_stream(Driver& driver, EventFuzzer& fuzz, const StreamOptions& options, std::string_view what);

// Runs `run(0, after_block)` and `run(1, after_block)` on two threads at once, in step: a
// stream calls `after_block` after each block, and neither thread starts block k + 1 before
// both finished block k, so state shared between two instances shows in their outputs
// however the machine schedules the threads (unsynchronised, one thread could run its whole
// stream before the other starts). A thread whose run stops early drops out of the step.
// Returns whether both runs returned true.
bool run_two_in_step(const std::function<bool(int index, const std::function<void()>& after_block)>& run);

// A block size drawn as run_stream draws them.
std::uint32_t random_block_size(EventFuzzer& fuzz, std::uint32_t max_frames, const StreamOptions& options);

}  // namespace brimholt::testing::torture
