// The torture suite catches what it claims to: each deliberately broken product fails the
// check named after its fault, and passes another check, so it is that fault that is caught.
// The build defines BRIMHOLT_BROKEN_<FAULT> as the path of each broken product's .clap.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>

#include "framework/testing/torture/realtime_probe.h"
#include "framework/testing/torture/torture_check.h"

namespace brimholt::testing::torture {
namespace {

// What one check reported, held as data so that a failure can be the expected result.
struct Outcome {
  int failures = 0;
  int skips = 0;
  std::string messages;
};

// Runs one check on a .clap (or, for the VST3 pass, a .vst3 bundle) and collects its
// results instead of reporting them.
Outcome run_check(const char* check_id, const char* plugin_path, const char* vst3_path = "") {
  // The lookup runs before the reporter is installed, so a misspelled id fails the real test.
  // Without that failure, the empty Outcome would look like a pass wherever zero failures are
  // expected.
  const Check* check = find_check(check_id);
  if (!check) {
    ADD_FAILURE() << "no check " << check_id;
    return {};
  }
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    // The context lives inside the reporter's scope and is destroyed before it, so failures raised
    // while it is built or torn down are also collected.
    Context ctx(plugin_path, nullptr, {"default", std::nullopt}, check_seed(check_id, "default"));
    ctx.set_vst3_path(vst3_path);
    check->run(ctx);
  }
  Outcome out;
  // Skips and failures are counted apart, since a skipped check has proved nothing; the text of
  // every result is kept for the messages of the calling test.
  for (int i = 0; i < results.size(); ++i) {
    const auto& r = results.GetTestPartResult(i);
    if (r.skipped()) {
      ++out.skips;
    } else if (r.failed()) {
      ++out.failures;
    }
    out.messages += std::string("  ") + r.message() + "\n";
  }
  return out;
}

// One broken product with the two checks that judge it. caught_by also becomes the test's name, so
// it must be unique in the table and hold only characters GoogleTest accepts in names.
struct Case {
  const char* fault;
  const char* plugin_path;
  const char* caught_by;  // the check that must fail
  const char* passes;     // a check the product passes
  // Set when either of the row's checks needs the probe's counts; the whole row is then skipped
  // where the probe is unavailable.
  bool needs_probe;
};

// The first two rows mirror each other: the allocating product must pass the lock check and the
// locking one the allocation check, which shows that the two groups of calls are told apart.
const Case kCases[] = {
    {"allocates in process", BRIMHOLT_BROKEN_ALLOC_IN_PROCESS, "no_alloc_in_process", "no_lock_in_process", true},
    {"locks in process", BRIMHOLT_BROKEN_LOCK_IN_PROCESS, "no_lock_in_process", "no_alloc_in_process", true},
    {"keeps NaN after a burst", BRIMHOLT_BROKEN_NAN_AFTER_BURST, "nonfinite_input_burst", "param_fuzz_basic", false},
    {"emits NaN at a range end", BRIMHOLT_BROKEN_NAN_AT_BOUND, "param_fuzz_bounds", "param_fuzz_basic", false},
    {"gives subnormal output", BRIMHOLT_BROKEN_SUBNORMAL_OUTPUT, "process_audio_denormals", "process_audio_basic",
     false},
    {"leaves filter memory after reset", BRIMHOLT_BROKEN_INCOMPLETE_RESET, "state_restore_mid_stream",
     "process_audio_basic", false},
    {"shares state between instances", BRIMHOLT_BROKEN_SHARED_STATIC, "two_instances_threads", "param_fuzz_basic",
     false},
    {"echoes without reporting a tail", BRIMHOLT_BROKEN_UNTOLD_TAIL, "process_sleep_process_status",
     "process_audio_basic", false},
    {"applies every event at frame 0", BRIMHOLT_BROKEN_EVENTS_AT_FRAME_ZERO, "param_events_split",
     "process_audio_basic", false},
    {"ramps its gain over each block", BRIMHOLT_BROKEN_RAMP_PER_BLOCK, "block_split_invariance", "param_events_split",
     false},
};

// GoogleTest finds this by argument-dependent lookup and prints the sentence in place of the
// struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << "a product that " << c.fault; }

class TortureCatches : public ::testing::TestWithParam<Case> {};

// Runs the check that must fail, then the one that must pass. The second run rules out a product
// so broken that it would fail whatever check it met.
TEST_P(TortureCatches, ItsFault) {
  const Case& c = GetParam();
  if (c.needs_probe && !RealtimeProbe::available()) {
    GTEST_SKIP() << "the allocation and lock probe is compiled out in sanitizer builds";
  }
  const Outcome caught = run_check(c.caught_by, c.plugin_path);
  // A skip also leaves failures at zero, so this tells a check that never ran from one that missed
  // the fault.
  EXPECT_EQ(caught.skips, 0) << c.caught_by << " was skipped:\n" << caught.messages;
  EXPECT_GT(caught.failures, 0) << "a product that " << c.fault << " passed " << c.caught_by;
  const Outcome other = run_check(c.passes, c.plugin_path);
  EXPECT_EQ(other.failures, 0) << "a product that " << c.fault << " also fails " << c.passes << ":\n" << other.messages;
}

// Names each case after its catching check, as in
// Broken/TortureCatches.ItsFault/no_alloc_in_process.
INSTANTIATE_TEST_SUITE_P(Broken, TortureCatches, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.caught_by); });

#if defined(BRIMHOLT_BROKEN_VST3_ALLOC_IN_PROCESS)
// The same faults through the products' .vst3 bundles, for the checks of the VST3 pass.
struct Vst3Case {
  // Same roles as in Case, but the product is found by its bundle path, which run_check takes as
  // vst3_path.
  const char* fault;
  const char* bundle;
  const char* caught_by;
  const char* passes;
  bool needs_probe;
};

// The shared-state row needs the probe here, though its counterpart in kCases does not, because
// the check it must pass is vst3_no_alloc_in_process.
const Vst3Case kVst3Cases[] = {
    {"allocates in process", BRIMHOLT_BROKEN_VST3_ALLOC_IN_PROCESS, "vst3_no_alloc_in_process",
     "vst3_no_lock_in_process", true},
    {"locks in process", BRIMHOLT_BROKEN_VST3_LOCK_IN_PROCESS, "vst3_no_lock_in_process", "vst3_no_alloc_in_process",
     true},
    {"keeps NaN after a burst", BRIMHOLT_BROKEN_VST3_NAN_AFTER_BURST, "vst3_nonfinite_input_burst",
     "vst3_state_restore_mid_stream", false},
    {"leaves filter memory after reset", BRIMHOLT_BROKEN_VST3_INCOMPLETE_RESET, "vst3_state_restore_mid_stream",
     "vst3_nonfinite_input_burst", false},
    {"shares state between instances", BRIMHOLT_BROKEN_VST3_SHARED_STATIC, "vst3_two_instances_threads",
     "vst3_no_alloc_in_process", true},
    {"ramps its gain over each block", BRIMHOLT_BROKEN_VST3_RAMP_PER_BLOCK, "vst3_block_split_invariance",
     "vst3_nonfinite_input_burst", false},
};

void PrintTo(const Vst3Case& c, std::ostream* os) { *os << "a product that " << c.fault; }

// A fixture of its own, since TestWithParam is bound to one parameter type.
class Vst3TortureCatches : public ::testing::TestWithParam<Vst3Case> {};

TEST_P(Vst3TortureCatches, ItsFault) {
  const Vst3Case& c = GetParam();
  if (c.needs_probe && !RealtimeProbe::available()) {
    GTEST_SKIP() << "the allocation and lock probe is compiled out in sanitizer builds";
  }
  // The bundle goes in the third argument, so it reaches the context through set_vst3_path rather
  // than the constructor.
  const Outcome caught = run_check(c.caught_by, "", c.bundle);
  EXPECT_EQ(caught.skips, 0) << c.caught_by << " was skipped:\n" << caught.messages;
  EXPECT_GT(caught.failures, 0) << "a product that " << c.fault << " passed " << c.caught_by;
  const Outcome other = run_check(c.passes, "", c.bundle);
  EXPECT_EQ(other.failures, 0) << "a product that " << c.fault << " also fails " << c.passes << ":\n" << other.messages;
}

// The prefix can be reused because the suite name differs; within this table the caught_by names
// must still be unique.
INSTANTIATE_TEST_SUITE_P(Broken, Vst3TortureCatches, ::testing::ValuesIn(kVst3Cases),
                         [](const auto& p) { return std::string(p.param.caught_by); });
#endif

}  // namespace
}  // namespace brimholt::testing::torture
