// The sub product's standalone program on a real (private) JACK server: it registers as
// "Brimholt Sub" with a stereo input and output, and a 750 Hz sine, far above the default
// 120 Hz extraction, comes out at 0 dB (within the little layer the defaults make of it).
#include <gtest/gtest.h>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::sub {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(SubStandalone, RunsOnJackAndASineAboveTheCutoffMeasures0dB) {
  StandaloneOnJack run("Brimholt Sub");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_SUB_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  run.expect_gain_db(0.0, 0.15);

  run.stop();
}

}  // namespace
}  // namespace brimholt::sub
