// The detailed compressor's standalone program on a real (private) JACK server: it registers
// as "LM-7" with a stereo input and output, and compresses the sine client's two sines
// (0.5 and 0.125 of full scale) alike through its linked 10 ms RMS detector at the default
// settings: their joint RMS of -11.78 dBFS is 8.22 dB over the -20 dB threshold, which at
// ratio 4 takes 6.17 dB off both channels.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::lm7 {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(Lm7Standalone, RunsOnJackAndCompressesBothChannelsAlike) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_LM7_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"LM-7\" running at 48000 Hz"), std::string::npos) << program.output();

  SineClient sine(api, "brimholt-lm7-sine");
  ASSERT_TRUE(sine.ok());
  // The main input carries its port name; the sidechain is not a port of the standalone.
  for (const char* port : {"Main Input L", "Main Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (std::string("LM-7:") + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), "LM-7:MIDI In"));
  ASSERT_TRUE(sine.connect(sine.port("out_l"), "LM-7:Main Input L"));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), "LM-7:Main Input R"));
  ASSERT_TRUE(sine.connect("LM-7:Output L", sine.port("in_l")));
  ASSERT_TRUE(sine.connect("LM-7:Output R", sine.port("in_r")));

  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], -6.17, 0.05) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::lm7
