// The sub product's standalone program on a real (private) JACK server: it registers as
// "Brimholt Sub" with a stereo input and output, and a 750 Hz sine, far above the default
// 120 Hz extraction, comes out at 0 dB (within the little layer the defaults make of it).
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::sub {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(SubStandalone, RunsOnJackAndASineAboveTheCutoffMeasures0dB) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_SUB_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Sub\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brimholt-sub-sine");
  ASSERT_TRUE(sine.ok());
  const std::string sub = "Brimholt Sub:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (sub + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (sub + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Sub"));

  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], 0.0, 0.15) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::sub
