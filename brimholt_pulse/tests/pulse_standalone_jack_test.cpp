// The tremolo's standalone program on a real (private) JACK server with a host tempo: it
// registers as "Brimholt Pulse" with a stereo input and output, and a fresh instance (depth
// 0.5, 4 Hz sine, free running) plays a sine at the level its modulation gives.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <memory>
#include <string>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::pulse {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

TEST(PulseStandalone, RunsOnJackWithATempoAndModulatesWhatItGets) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_PULSE_STANDALONE, "--backend", "jack", "--tempo", "120"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Pulse\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient sine(api, "brimholt-pulse-sine");
  ASSERT_TRUE(sine.ok());
  const std::string pulse = "Brimholt Pulse:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(sine.client(), (pulse + port).c_str())) << port;
  EXPECT_FALSE(api.port_by_name(sine.client(), (pulse + "MIDI In").c_str()));
  ASSERT_TRUE(sine.loop_through("Brimholt Pulse"));

  // Over whole LFO cycles (one second is four of them) the gain 1 - 0.5 (1 - cos) / 2 has
  // the RMS sqrt(0.75^2 + 0.25^2 / 2), whatever phase the measurement starts at.
  const double expected_db = 20.0 * std::log10(std::sqrt(0.75 * 0.75 + 0.25 * 0.25 / 2.0));
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], expected_db, 0.05) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::pulse
