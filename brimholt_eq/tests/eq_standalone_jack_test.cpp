// The equaliser's standalone program on a real (private) JACK server: it registers as
// "Brimholt EQ" with a stereo input and output, and a fresh instance plays what it gets.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::eq {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(EqStandalone, RunsOnJackAndPassesAudioThrough) {
  StandaloneOnJack run("Brimholt EQ");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_EQ_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  run.expect_gain_db(0.0, 0.01);

  run.stop();
}

}  // namespace
}  // namespace brimholt::eq
