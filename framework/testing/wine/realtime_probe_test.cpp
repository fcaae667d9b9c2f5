// The real-time probe on Windows sees the heap and lock calls a DLL loaded at run time makes
// on the armed thread, and nothing else: the torture suite's allocation and lock checks rest
// on it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/platform/dynamic_library.h"
#include "framework/testing/torture/realtime_probe.h"

namespace {

using brimholt::testing::RealtimeProbe;
using brimholt::testing::RtCounts;

using Fn = int (*)(int);

class WindowsRealtimeProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ = brimholt::platform::open_library(BRIMHOLT_PROBE_FIXTURE, &error);
    ASSERT_NE(library_, nullptr) << error;
    for (auto [slot, name] :
         {std::pair{&allocate_, "brimholt_fixture_allocate"}, std::pair{&lock_, "brimholt_fixture_lock"},
          std::pair{&compute_, "brimholt_fixture_compute"}}) {
      *slot = reinterpret_cast<Fn>(brimholt::platform::library_symbol(library_, name));
      ASSERT_NE(*slot, nullptr) << name;
    }
    ASSERT_TRUE(RealtimeProbe::available());
    // First calls set up statics (the lock): the counted calls are the ones after.
    for (Fn f : {allocate_, lock_, compute_}) f(1);
  }
  void TearDown() override { brimholt::platform::close_library(library_); }

  static RtCounts counted(Fn f) {
    RealtimeProbe::reset();
    RealtimeProbe::arm();
    f(3);
    RealtimeProbe::disarm();
    return RealtimeProbe::counts();
  }

  void* library_ = nullptr;
  Fn allocate_ = nullptr;
  Fn lock_ = nullptr;
  Fn compute_ = nullptr;
};

TEST_F(WindowsRealtimeProbe, SeesTheHeapCallsOfALoadedDll) {
  const RtCounts c = counted(allocate_);
  EXPECT_GE(c.heap(), 2u) << c.describe_heap();  // the block and its release
  EXPECT_EQ(c.locks(), 0u) << c.describe_locks();
  EXPECT_NE(RealtimeProbe::first_call_stack(false).find("import_fixture"), std::string::npos)
      << RealtimeProbe::first_call_stack(false);
}

TEST_F(WindowsRealtimeProbe, SeesTheKernelLocksOfALoadedDll) {
  const RtCounts c = counted(lock_);
  EXPECT_GE(c.locks(), 1u) << c.describe_locks();
  EXPECT_EQ(c.heap(), 0u) << c.describe_heap();
}

TEST_F(WindowsRealtimeProbe, CountsNothingForArithmeticOrOtherThreads) {
  EXPECT_EQ(counted(compute_).heap() + RealtimeProbe::counts().locks(), 0u);
  // Armed on this thread, another thread's calls are not this thread's (the two meet through
  // atomics only, which the probe does not see).
  std::atomic<int> step{0};
  std::thread other([&] {
    while (step.load() != 1) std::this_thread::yield();
    allocate_(5);
    lock_(5);
    step.store(2);
  });
  RealtimeProbe::reset();
  RealtimeProbe::arm();
  step.store(1);
  while (step.load() != 2) {
  }
  RealtimeProbe::disarm();
  other.join();
  EXPECT_EQ(RealtimeProbe::counts().heap() + RealtimeProbe::counts().locks(), 0u)
      << RealtimeProbe::counts().describe_heap() << RealtimeProbe::counts().describe_locks();
}

}  // namespace
