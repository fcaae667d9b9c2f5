// The detailed compressor's standalone program on a real (private) JACK server: it registers
// as "LM-7" with a stereo input and output, and compresses the sine client's two sines
// (0.5 and 0.125 of full scale) alike through its linked 10 ms RMS detector at the default
// settings: their joint RMS of -11.78 dBFS is 8.22 dB over the -20 dB threshold, which at
// ratio 4 takes 6.17 dB off both channels.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::lm7 {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(Lm7Standalone, RunsOnJackAndCompressesBothChannelsAlike) {
  StandaloneOnJack run("LM-7");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_LM7_STANDALONE));
  // The main input carries its port name; the sidechain is not a port of the standalone.
  run.expect_ports({"Main Input L", "Main Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through("Main Input"));

  run.expect_gain_db(-6.17, 0.05);

  run.stop();
}

}  // namespace
}  // namespace brimholt::lm7
