// The noise suppressor's standalone program on a real (private) JACK server: it registers as
// "DR-9" with a stereo input and output and no MIDI port, and at its default Suppress (Off) a
// sine comes out at 0 dB, one frame late.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::noise {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(NoiseStandalone, RunsOnJackAndPassesASineAt0dBWhenOff) {
  StandaloneOnJack run("DR-9");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_NOISE_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  // The measurement starts a quarter second in, well past the one-frame delay.
  run.expect_gain_db(0.0, 0.01);

  run.stop();
}

}  // namespace
}  // namespace brimholt::noise
