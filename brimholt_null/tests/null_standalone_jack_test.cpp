// The null utility's standalone program on a real (private) JACK server: it registers as
// "Brimholt Null" with a stereo input, the stereo reference input and a stereo output; with
// nothing on the reference it plays the main signal, and with the same signal on the
// reference the output nulls.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::null {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(NullStandalone, RunsOnJackAndNullsTheReference) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_NULL_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Null\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brimholt-null-sine");
  ASSERT_TRUE(sine.ok());
  const std::string null = "Brimholt Null:";
  for (const char* port : {"Input L", "Input R", "Aux 1 L", "Aux 1 R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (null + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (null + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Null"));

  // No reference: the residual is the main signal.
  const auto alone = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(alone);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*alone)[c], 0.0, 0.01) << "channel " << c;

  // The same signal as the reference: subtracted, nothing is left.
  ASSERT_TRUE(sine.connect(sine.port("out_l"), null + "Aux 1 L"));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), null + "Aux 1 R"));
  const auto nulled = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(nulled);
  for (int c = 0; c < 2; ++c) EXPECT_LT((*nulled)[c], -100.0) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::null
