// The optical leveller's standalone program on a real (private) JACK server: it registers as
// "OP-6" with a stereo input and output, and a quiet sine, below the onset, comes out with the
// default 10 dB of makeup.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::op6 {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(Op6Standalone, RunsOnJackAndLiftsAQuietSineByItsMakeup) {
  StandaloneOnJack run("OP-6");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_OP6_STANDALONE));
  // The main input carries its port name; the sidechain is not a port of the standalone.
  run.expect_ports({"Main Input L", "Main Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through("Main Input"));

  // The sine client plays below full scale, the default onset: no reduction, only makeup.
  run.expect_gain_db(10.0, 0.01);

  run.stop();
}

}  // namespace
}  // namespace brimholt::op6
