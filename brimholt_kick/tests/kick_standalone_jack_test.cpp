// The kick's standalone program on a real (private) JACK server: it registers as
// "Brimholt Kick" with a MIDI input and a stereo output and no audio input; it is silent
// until a note-on arrives on "MIDI In", which puts a kick on its output.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/standalone/tests/standalone_on_jack.h"

namespace brimholt::kick {
namespace {

using namespace std::chrono_literals;
using standalone::testing::SineClient;
using standalone::testing::StandaloneOnJack;

// Waits for the measurement the client is making and returns both channels' RMS.
std::array<double, 2> measured(SineClient& client) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!client.measurement_done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(client.measurement_done());
  return {client.measured_rms(0), client.measured_rms(1)};
}

TEST(KickStandalone, ANoteOnMidiInPlaysAKickOnJack) {
  StandaloneOnJack run("Brimholt Kick");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_KICK_STANDALONE));
  run.expect_ports({"MIDI In", "Output L", "Output R"}, {"Input L", "Input R"});
  SineClient& keys = run.sine();
  ASSERT_TRUE(keys.connect(keys.port("midi_out"), run.port("MIDI In")));
  ASSERT_TRUE(keys.connect(run.port("Output L"), keys.port("in_l")));
  ASSERT_TRUE(keys.connect(run.port("Output R"), keys.port("in_r")));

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

  run.stop();
}

}  // namespace
}  // namespace brimholt::kick
