// The tuner's standalone program on a real (private) JACK server: it registers as "Brimholt
// TUNER" with its stereo input and output under the layout's names and no MIDI port, and a
// sine comes out unchanged.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::tuner {
namespace {

using standalone::testing::StandaloneOnJack;

TEST(TunerStandalone, RunsOnJackAndPassesTheSignalUnchanged) {
  StandaloneOnJack run("Brimholt TUNER");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_TUNER_STANDALONE));
  // The ports carry the layout's names.
  run.expect_ports({"Main stereo L", "Main stereo R", "Unchanged stereo L", "Unchanged stereo R"});
  ASSERT_TRUE(run.loop_through("Main stereo", "Unchanged stereo"));
  run.expect_gain_db(0.0, 0.001);

  run.stop();
}

}  // namespace
}  // namespace brimholt::tuner
