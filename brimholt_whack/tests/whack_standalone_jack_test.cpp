// The transient shaper's standalone program on a real (private) JACK server: it registers as
// "Brimholt Whack Peak" with a stereo input and output and no MIDI, and a fresh instance
// (neutral shaping, mix 100 %, 0 dB) passes a sine at its level.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::whack {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(WhackStandalone, RunsOnJackAndPassesASineAtNeutralShaping) {
  StandaloneOnJack run("Brimholt Whack Peak");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_WHACK_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  run.expect_gain_db(0.0, 0.05);

  run.stop();
}

}  // namespace
}  // namespace brimholt::whack
