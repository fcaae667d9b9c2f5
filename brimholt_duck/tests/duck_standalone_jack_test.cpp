// The duck's standalone program on a real (private) JACK server: it registers as "Brimholt
// Duck" with its named ports, a sine connected by port name comes out ducked on the
// standalone transport's beat grid, and (the host run in this process, in MIDI mode) a note
// from the sine client starts a cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "brimholt_duck/src/lib/duck_plugin.h"
#include "framework/standalone/standalone_host.h"
#include "framework/standalone/tests/eventually.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/standalone_on_jack.h"
#include "framework/standalone/tests/log_capture.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::duck {
namespace {

using namespace std::chrono_literals;
using standalone::testing::eventually;
using standalone::testing::JackServer;
using standalone::testing::LogCapture;
using standalone::testing::SineClient;
using standalone::testing::StandaloneOnJack;

const std::string kClient = "Brimholt Duck:";

// The sine client's outputs into the main input by the ports' names, the duck's output back.
bool connect_by_name(const SineClient& sine) {
  return sine.connect(sine.port("out_l"), kClient + "This track L") &&
         sine.connect(sine.port("out_r"), kClient + "This track R") &&
         sine.connect(kClient + "Output L", sine.port("in_l")) && sine.connect(kClient + "Output R", sine.port("in_r"));
}

TEST(DuckStandalone, RunsOnJackWithItsNamedPortsAndDucksOnTheBeat) {
  StandaloneOnJack run("Brimholt Duck");
  ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_DUCK_STANDALONE));
  run.expect_ports(
      {"This track L", "This track R", "Output L", "Output R", "External trigger L", "External trigger R", "MIDI In"},
      {});
  ASSERT_TRUE(connect_by_name(run.sine()));

  // The defaults on the playing standalone transport: a cycle on every beat, whose gain
  // averages well under unity.
  const auto gain_db = run.measure_gain_db();
  ASSERT_TRUE(gain_db);
  for (int c = 0; c < 2; ++c) {
    EXPECT_LT((*gain_db)[c], -1.0) << "channel " << c;
    EXPECT_GT((*gain_db)[c], -12.0) << "channel " << c;
  }

  run.stop();
}

TEST(DuckStandalone, InMidiModeANoteFromJackStartsACycle) {
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  unsetenv("DISPLAY");  // the editor stays closed
  LogCapture log;
  SineClient sine(server.api(), "brimholt-duck-notes");
  ASSERT_TRUE(sine.ok());

  const plugin::PluginDescription& description = plugin::product_description();
  std::vector<const char*> args = {"test", "--backend", "jack", "--midi-input", "brimholt-duck-notes"};
  auto parsed = standalone::parse_options(description, static_cast<int>(args.size()), args.data());
  ASSERT_TRUE(parsed.options) << parsed.text;
  standalone::StandaloneHost host(description, std::move(*parsed.options));
  static_cast<DuckPlugin&>(host.instance().plugin()).duck_params()->mode.set_plain_value(2);
  standalone::StopSignals stop;
  auto result = std::async(std::launch::async, [&] { return host.run(stop); });
  struct Stop {
    standalone::StopSignals& stop;
    std::future<int>& result;
    ~Stop() {
      stop.request();
      result.wait_for(20s);
    }
  } stopper{stop, result};
  ASSERT_TRUE(eventually([&] { return host.audio_running() || result.wait_for(0s) == std::future_status::ready; }));
  ASSERT_TRUE(host.audio_running()) << log.text();
  ASSERT_TRUE(connect_by_name(sine));

  auto measure = [&](std::uint64_t frames) {
    sine.restart_measurement(frames);
    EXPECT_TRUE(eventually([&] { return sine.measurement_done(); }));
    return sine.measured_rms(0) / (SineClient::kAmplitude[0] / std::sqrt(2.0));
  };
  const std::uint64_t settle = sine.processed_frames() + 12000;
  ASSERT_TRUE(eventually([&] { return sine.processed_frames() > settle; }));
  EXPECT_NEAR(measure(24064), 1.0, 1e-3) << "no note yet: unity";

  const std::uint64_t sent = sine.notes_sent();
  sine.send_note_on(0);
  ASSERT_TRUE(eventually([&] { return sine.notes_sent() > sent; })) << "the test client stopped";
  // The first quarter second of the cycle: the gain climbs from 0 through 0.1 to 0.65.
  EXPECT_LT(measure(12032), 0.6) << log.text();
  // Half a second after the note the cycle is over.
  const std::uint64_t later = sine.processed_frames() + 24000;
  ASSERT_TRUE(eventually([&] { return sine.processed_frames() > later; }));
  EXPECT_NEAR(measure(12032), 1.0, 1e-3);
}

}  // namespace
}  // namespace brimholt::duck
