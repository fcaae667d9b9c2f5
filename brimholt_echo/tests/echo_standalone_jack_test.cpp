// The echo's standalone program on a real (private) JACK server: it registers as "Brimholt
// Echo" with a stereo input and output and no MIDI port, and a sine looped through it comes
// back finite and audible.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::echo {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(EchoStandalone, RunsOnJackAndPlaysTheSignal) {
  StandaloneOnJack run("Brimholt Echo");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_ECHO_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  // Past the first repeat (375 ms): dry and echoes of a steady sine.
  const auto gain = run.measure_gain_db(48000 / 2);
  ASSERT_TRUE(gain);
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(std::isfinite((*gain)[c])) << "channel " << c;
    EXPECT_GT((*gain)[c], -20.0) << "channel " << c;
    EXPECT_LT((*gain)[c], 12.0) << "channel " << c;
  }

  run.stop();
}

}  // namespace
}  // namespace brimholt::echo
