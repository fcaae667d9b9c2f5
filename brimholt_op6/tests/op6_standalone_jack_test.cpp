// The optical leveller's standalone program on a real (private) JACK server: it registers as
// "OP-6" with a stereo input and output, and a quiet sine, below the onset, comes out with the
// default 10 dB of makeup.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::op6 {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(Op6Standalone, RunsOnJackAndLiftsAQuietSineByItsMakeup) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_OP6_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"OP-6\" running at 48000 Hz"), std::string::npos) << program.output();

  SineClient sine(api, "brimholt-op6-sine");
  ASSERT_TRUE(sine.ok());
  // The main input carries its port name; the sidechain is not a port of the standalone.
  for (const char* port : {"Main Input L", "Main Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (std::string("OP-6:") + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), "OP-6:MIDI In"));
  ASSERT_TRUE(sine.connect(sine.port("out_l"), "OP-6:Main Input L"));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), "OP-6:Main Input R"));
  ASSERT_TRUE(sine.connect("OP-6:Output L", sine.port("in_l")));
  ASSERT_TRUE(sine.connect("OP-6:Output R", sine.port("in_r")));

  // The sine client plays below full scale, the default onset: no reduction, only makeup.
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], 10.0, 0.01) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::op6
