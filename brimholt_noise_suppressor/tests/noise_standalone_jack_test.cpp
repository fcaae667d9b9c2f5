// The noise suppressor's standalone program on a real (private) JACK server: it registers as
// "DR-9" with a stereo input and output and no MIDI port, and at its default Suppress (Off) a
// sine comes out at 0 dB, one frame late.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::noise {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(NoiseStandalone, RunsOnJackAndPassesASineAt0dBWhenOff) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_NOISE_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"DR-9\" running at 48000 Hz"), std::string::npos) << program.output();

  SineClient sine(api, "brimholt-noise-sine");
  ASSERT_TRUE(sine.ok());
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (std::string("DR-9:") + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), "DR-9:MIDI In"));
  ASSERT_TRUE(sine.connect(sine.port("out_l"), "DR-9:Input L"));
  ASSERT_TRUE(sine.connect(sine.port("out_r"), "DR-9:Input R"));
  ASSERT_TRUE(sine.connect("DR-9:Output L", sine.port("in_l")));
  ASSERT_TRUE(sine.connect("DR-9:Output R", sine.port("in_r")));

  // The measurement starts a quarter second in, well past the one-frame delay.
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], 0.0, 0.01) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::noise
