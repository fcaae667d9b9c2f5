// The pitch corrector's standalone program on a real (private) JACK server: it registers as
// "Brimholt Tune" with a stereo input and output, and a 750 Hz sine comes back corrected at
// about its level (the default level modulation dips it by at most 8 %).
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::tune {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(TuneStandalone, RunsOnJackAndPassesASineAtItsLevel) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIM_TUNE_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Tune\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brim-tune-sine");
  ASSERT_TRUE(sine.ok());
  const std::string tune = "Brimholt Tune:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (tune + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (tune + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Tune"));

  // Past the 8048-sample latency and the detector's first window.
  const auto gain_db = sine.measure_gain_db(48000, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], -0.35, 1.0) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::tune
