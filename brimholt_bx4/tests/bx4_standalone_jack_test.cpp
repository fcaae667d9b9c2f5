// The bus compressor's standalone program on a real (private) JACK server: it registers as
// "BX-4" with a stereo input and output, and a quiet sine below the threshold comes out at 0 dB.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::bx4 {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(Bx4Standalone, RunsOnJackAndPassesAQuietSineAt0dB) {
  StandaloneOnJack run("BX-4");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_BX4_STANDALONE));
  // The main input carries its port name; the sidechain is not a port of the standalone.
  run.expect_ports({"Main Input L", "Main Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through("Main Input"));

  // The sine client plays below the default 0 dBFS threshold's knee: no reduction.
  run.expect_gain_db(0.0, 0.01);

  run.stop();
}

}  // namespace
}  // namespace brimholt::bx4
