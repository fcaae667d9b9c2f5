// The null utility's standalone program on a real (private) JACK server: it registers as
// "Brimholt Null" with a stereo input, the stereo reference input and a stereo output; with
// nothing on the reference it plays the main signal, and with the same signal on the
// reference the output nulls.
#include <gtest/gtest.h>

#include <string>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::null {
namespace {

using standalone::testing::SineClient;
using standalone::testing::StandaloneOnJack;

TEST(NullStandalone, RunsOnJackAndNullsTheReference) {
  StandaloneOnJack run("Brimholt Null");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_NULL_STANDALONE));
  run.expect_ports({"Input L", "Input R", "Aux 1 L", "Aux 1 R", "Output L", "Output R"});
  ASSERT_TRUE(run.loop_through());

  // No reference: the residual is the main signal.
  run.expect_gain_db(0.0, 0.01);

  // The same signal as the reference: subtracted, nothing is left.
  SineClient& sine = run.sine();
  ASSERT_TRUE(sine.connect(sine.port("out_l"), run.port("Aux 1 L")));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), run.port("Aux 1 R")));
  const auto nulled = run.measure_gain_db();
  ASSERT_TRUE(nulled);
  for (int c = 0; c < 2; ++c) EXPECT_LT((*nulled)[c], -100.0) << "channel " << c;

  run.stop();
}

}  // namespace
}  // namespace brimholt::null
