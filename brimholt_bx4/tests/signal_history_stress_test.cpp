// The signal-history ring under a concurrent writer (an audio thread writing blocks and
// restarting now and then) and an editor reading: every accepted snapshot is a contiguous
// run of whole records of one run, ending at the newest record written before the copy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "brimholt_bx4/src/shared/signal_history.h"

namespace brimholt::bx4 {
namespace {

// Record k of run e: the index in the inputs, a check word in the outputs, the run in the gain.
SignalHistoryRecord record(std::uint32_t k, std::uint32_t e) {
  return {static_cast<float>(k), static_cast<float>(k % 4096), -static_cast<float>(k), static_cast<float>(k ^ 0x5a5a),
          static_cast<float>(e + 2)};
}

TEST(SignalHistoryThreads, AcceptedSnapshotsAreContiguous) {
  auto h = std::make_unique<SignalHistory>();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::uint32_t k = 0, e = 0, next_restart = 7000;
    while (!stop.load(std::memory_order_relaxed)) {
      for (int i = 0; i < 64; ++i) h->push(record(k++, e));
      if (k >= next_restart) {
        h->restart();
        ++e;
        k = 0;
        next_restart = 1000 + (e * 7919u) % 12000u;
      }
    }
  });
  std::uint64_t accepted = 0;
  SignalHistory::Snapshot s;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  bool ok = true;
  while (ok && std::chrono::steady_clock::now() < until) {
    if (!signal_history_read(*h, s)) continue;
    ++accepted;
    std::size_t first = 0;
    while (first < s.size() && s[first].gain == 1.0f) ++first;  // empty records in front
    for (std::size_t i = first; i < s.size() && ok; ++i) {
      const auto k = static_cast<std::uint32_t>(s[i].input_left);
      ok = s[i].input_right == static_cast<float>(k % 4096) && s[i].output_left == -static_cast<float>(k) &&
           s[i].output_right == static_cast<float>(k ^ 0x5a5a);
      EXPECT_TRUE(ok) << "a torn record at " << i;
      if (ok && i > first) {
        ok = s[i].gain == s[first].gain && k == static_cast<std::uint32_t>(s[i - 1].input_left) + 1;
        EXPECT_TRUE(ok) << "not contiguous at " << i;
      }
    }
    if (ok && first > 0 && first < s.size()) {
      ok = s[first].input_left == 0.0f;
      EXPECT_TRUE(ok) << "a partly filled snapshot starts at the run's first record";
    }
  }
  stop = true;
  writer.join();
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace brimholt::bx4
