// The distortion's standalone program on a real (private) JACK server: it registers as
// "Brimholt Distortion" with a stereo input and output, no MIDI, and a sine through the
// default Distortion model comes out saturated.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::distortion {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(DistortionStandalone, RunsOnJackAndSaturatesASine) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_DISTORTION_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Distortion\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brimholt-distortion-sine");
  ASSERT_TRUE(sine.ok());
  const std::string name = "Brimholt Distortion:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (name + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (name + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Distortion"));

  // Drive 50 % lifts the sine 18.5 times into a tanh capped at 0.85, then the output halves
  // it: the gain lands well below the drive's, and the quieter sine (12 dB below the other)
  // comes out far less quiet than that, as a saturating curve makes it.
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) {
    EXPECT_GT((*gain_db)[c], -40.0) << "channel " << c;
    EXPECT_LT((*gain_db)[c], 20.0 * std::log10(18.5 * 0.5) - 3.0) << "channel " << c;
  }
  EXPECT_GT((*gain_db)[1] - (*gain_db)[0], 6.0);

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::distortion
