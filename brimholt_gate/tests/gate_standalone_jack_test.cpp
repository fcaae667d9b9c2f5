// The gate's standalone program on a real (private) JACK server: it registers as "Brimholt
// Gate" with a stereo input and output, and a sine through the open gate comes out at 0 dB.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::gate {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(GateStandalone, RunsOnJackAndASineThroughTheOpenGateMeasures0dB) {
  StandaloneOnJack run("Brimholt Gate");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_GATE_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  run.expect_gain_db(0.0, 0.01);

  run.stop();
}

}  // namespace
}  // namespace brimholt::gate
