// The tremolo's standalone program on a real (private) JACK server with a host tempo: it
// registers as "Brimholt Pulse" with a stereo input and output, and a fresh instance (depth
// 0.5, 4 Hz sine, free running) plays a sine at the level its modulation gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::pulse {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(PulseStandalone, RunsOnJackWithATempoAndModulatesWhatItGets) {
  StandaloneOnJack run("Brimholt Pulse");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_PULSE_STANDALONE, {"--tempo", "120"}));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  // Over whole LFO cycles (one second is four of them) the gain 1 - 0.5 (1 - cos) / 2 has
  // the RMS sqrt(0.75^2 + 0.25^2 / 2), whatever phase the measurement starts at.
  run.expect_gain_db(20.0 * std::log10(std::sqrt(0.75 * 0.75 + 0.25 * 0.25 / 2.0)), 0.05);

  run.stop();
}

}  // namespace
}  // namespace brimholt::pulse
