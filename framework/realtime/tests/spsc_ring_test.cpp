// The queue keeps order across the wrap, refuses when full, and under a producer and a
// consumer thread delivers every record once, in order.
#include "framework/realtime/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace brimholt::realtime {
namespace {

TEST(SpscRing, KeepsOrderAcrossWrapAndRefusesWhenFull) {
  SpscRing<int> ring(3);  // rounds up to 4
  EXPECT_EQ(ring.capacity(), 4u);
  int next_in = 0;
  int next_out = 0;
  for (int round = 0; round < 10; ++round) {
    while (ring.push(next_in)) ++next_in;
    EXPECT_EQ(next_in - next_out, 4);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(ring.front());
      EXPECT_EQ(*ring.front(), next_out++);
      ring.pop();
    }
  }
  while (ring.front()) {
    EXPECT_EQ(*ring.front(), next_out++);
    ring.pop();
  }
  EXPECT_EQ(next_out, next_in);
}

TEST(SpscRingThreads, DeliversEveryRecordOnceInOrder) {
  struct Record {
    std::uint64_t index;
    std::uint64_t check;  // derived from index: a torn or stale slot shows
  };
  constexpr std::uint64_t kRecords = 300'000;
  SpscRing<Record> ring(64);
  std::thread producer([&ring] {
    for (std::uint64_t k = 0; k < kRecords;) {
      if (ring.push({k, ~k * 0x9E3779B97F4A7C15ull}))
        ++k;
      else
        std::this_thread::yield();
    }
  });
  std::uint64_t expected = 0;
  bool in_order = true;
  while (expected < kRecords) {
    const Record* r = ring.front();
    if (r == nullptr) {
      std::this_thread::yield();
      continue;
    }
    if (r->index != expected || r->check != ~expected * 0x9E3779B97F4A7C15ull) in_order = false;
    ring.pop();
    ++expected;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ring.front(), nullptr);
}

}  // namespace
}  // namespace brimholt::realtime
