// The test's assertion after an armed stretch of real-time work: since the probe's last
// reset there was no heap call and no call that may block; a failure names the calls and
// gives the first one's call stack.
#pragma once

#include <gtest/gtest.h>

#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::testing {

inline void expect_no_heap_or_lock_calls() {
  const RtCounts counts = RealtimeProbe::counts();
  EXPECT_EQ(counts.heap(), 0u) << counts.describe_heap() << "\n" << RealtimeProbe::first_call_stack(false);
  EXPECT_EQ(counts.locks(), 0u) << counts.describe_locks() << "\n" << RealtimeProbe::first_call_stack(true);
}

}  // namespace brimholt::testing
