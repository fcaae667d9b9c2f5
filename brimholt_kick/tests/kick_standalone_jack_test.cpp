// The kick's standalone program on a real (private) JACK server: it registers as
// "Brimholt Kick" with a MIDI input and a stereo output and no audio input; it is silent
// until a note-on arrives on "MIDI In", which puts a kick on its output.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::kick {
namespace {

using namespace std::chrono_literals;
using standalone::testing::ChildProcess;
using standalone::testing::JackServer;
using standalone::testing::SineClient;

// Waits for the measurement the client is making and returns both channels' RMS.
std::array<double, 2> measured(SineClient& client) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!client.measurement_done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(client.measurement_done());
  return {client.measured_rms(0), client.measured_rms(1)};
}

TEST(KickStandalone, ANoteOnMidiInPlaysAKickOnJack) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const standalone::JackApi& api = server.api();

  ChildProcess program({BRIMHOLT_KICK_STANDALONE, "--backend", "jack"},
                       {{"JACK_DEFAULT_SERVER", server.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
  ASSERT_TRUE(program.wait_for_output("until SIGINT or SIGTERM", 20s)) << program.output();
  EXPECT_NE(program.output().find("JACK client \"Brimholt Kick\" running at 48000 Hz"), std::string::npos)
      << program.output();

  SineClient keys(api, "brimholt-kick-keys");
  ASSERT_TRUE(keys.ok());
  const std::string kick = "Brimholt Kick:";
  for (const char* port : {"MIDI In", "Output L", "Output R"})
    EXPECT_TRUE(api.port_by_name(keys.client(), (kick + port).c_str())) << port;
  for (const char* port : {"Input L", "Input R"})
    EXPECT_FALSE(api.port_by_name(keys.client(), (kick + port).c_str())) << port;
  ASSERT_TRUE(keys.connect(keys.port("midi_out"), kick + "MIDI In"));
  ASSERT_TRUE(keys.connect(kick + "Output L", keys.port("in_l")));
  ASSERT_TRUE(keys.connect(kick + "Output R", keys.port("in_r")));

  // Without a note: silence.
  keys.restart_measurement(48000 / 4);
  const auto quiet = measured(keys);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(quiet[c], 0.0) << "channel " << c;

  // A note-on (note 64 at velocity 100) in the middle of a period: a kick follows.
  const std::uint64_t sent = keys.notes_sent();
  keys.send_note_on(100);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (keys.notes_sent() == sent && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_GT(keys.notes_sent(), sent);
  keys.restart_measurement(48000 / 4);
  const auto loud = measured(keys);
  for (int c = 0; c < 2; ++c) EXPECT_GT(loud[c], 0.05) << "channel " << c;

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  EXPECT_TRUE(server.alive()) << server.log();
}

}  // namespace
}  // namespace brimholt::kick
