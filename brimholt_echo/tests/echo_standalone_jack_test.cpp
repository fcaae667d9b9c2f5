// The echo's standalone program on a real (private) JACK server: it registers as "Brimholt
// Echo" with a stereo input and output and no MIDI port, and a sine looped through it comes
// back finite and audible.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::echo {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(EchoStandalone, RunsOnJackAndPlaysTheSignal) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_ECHO_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Echo\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brimholt-echo-sine");
  ASSERT_TRUE(sine.ok());
  const std::string echo = "Brimholt Echo:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (echo + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (echo + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Echo"));

  // Past the first repeat (375 ms): dry and echoes of a steady sine.
  const auto gain = sine.measure_gain_db(48000 / 2, 48000);
  ASSERT_TRUE(gain);
  for (int c = 0; c < 2; ++c) {
    EXPECT_TRUE(std::isfinite((*gain)[c])) << "channel " << c;
    EXPECT_GT((*gain)[c], -20.0) << "channel " << c;
    EXPECT_LT((*gain)[c], 12.0) << "channel " << c;
  }

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::echo
