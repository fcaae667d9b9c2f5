// The stereo analyser's standalone program on a real (private) JACK server: it registers as
// "SVX" with its stereo input and output under the layout's names and no MIDI port, and a
// sine comes out unchanged from the default settings.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::scope {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(ScopeStandalone, RunsOnJackAndPassesTheSignalUnchanged) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_SCOPE_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"SVX\" running at 48000 Hz"), std::string::npos) << program.output();

  SineClient sine(api, "brimholt-svx-sine");
  ASSERT_TRUE(sine.ok());
  const std::string svx = "SVX:";
  for (const char* port : {"Main stereo L", "Main stereo R", "Audition stereo L", "Audition stereo R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (svx + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (svx + "MIDI In").c_str()));
  // The ports carry the layout's names.
  ASSERT_TRUE(sine.connect(sine.port("out_l"), svx + "Main stereo L"));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), svx + "Main stereo R"));
  ASSERT_TRUE(sine.connect(svx + "Audition stereo L", sine.port("in_l")));
  ASSERT_TRUE(sine.connect(svx + "Audition stereo R", sine.port("in_r")));
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], 0.0, 0.001) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::scope
