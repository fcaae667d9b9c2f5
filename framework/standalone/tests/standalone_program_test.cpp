// The test product's standalone program as a user runs it: options, back-end choice, exit
// status, and audio through a real JACK server.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/eventually.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::standalone {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::JackServer;
using testing::SineClient;

// Two tests below also build shell commands from this, with the path in single quotes, so it must
// hold no single quote itself.
const std::string kProgram = BRIMHOLT_TEST_GAIN_STANDALONE;
// Both "no editor" and "no window" say this once audio runs.
constexpr const char* kRunning = "until SIGINT or SIGTERM";

// The program under a given JACK server name, with no display so no window is tried.
std::unique_ptr<ChildProcess> start_program(std::vector<std::string> args, const std::string& jack_server) {
  // `args` is a by-value copy, so the program's path can go in front of it without changing the
  // caller's table row.
  args.insert(args.begin(), kProgram);
  return std::make_unique<ChildProcess>(
      args, std::map<std::string, std::optional<std::string>>{
                {"JACK_DEFAULT_SERVER", jack_server}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
}

// One row of the table below. `exits_with` picks the branch a row takes, and `stop_signal` is read
// only when it is empty, so rows that end by themselves put 0 there.
struct Case {
  std::string label;
  std::vector<std::string> args;
  // True gives the program the shared server's name, false a name no server answers to, so a JACK
  // server the machine already runs cannot change the result.
  bool jack_running;
  std::optional<int> exits_with;  // ends by itself with this status; else it runs until stop_signal
  int stop_signal;
  // Substrings looked for anywhere in the whole output; their order is not checked.
  std::vector<std::string> says;
  // Substrings too, so a short one rules out much: "JACK" in the wasapi row fails on any message
  // that mentions it.
  std::vector<std::string> never_says;
};

// Each row runs a fresh process to its end and only then searches its output. The explicit dummy
// row has a server within reach on purpose: the absence of "JACK client" shows that the program
// left it alone.
TEST(StandaloneProgram, OptionsAndBackendSelection) {
  const std::string absent = testing::unused_jack_server_name();
  const std::vector<Case> cases = {
      {"auto without a JACK server falls back to dummy",
       {},
       false,
       std::nullopt,
       SIGTERM,
       {"Could not initialize the JACK backend: could not connect to the JACK server",
        "Could not initialize the WASAPI backend: WASAPI is only available on Windows",
        "Falling back to the dummy audio backend, audio and MIDI will not work"},
       {}},
      {"auto with a JACK server takes JACK",
       {"--backend", "auto"},
       true,
       std::nullopt,
       SIGTERM,
       {"JACK client \"Brimholt Test Gain\" running at 48000 Hz, 256-frame periods"},
       {"Could not initialize", "Falling back"}},
      {"explicit jack without a server exits 1",
       {"--backend", "jack"},
       false,
       1,
       0,
       {"Could not initialize the JACK backend: could not connect to the JACK server"},
       {"Falling back", "WASAPI"}},
      {"explicit wasapi exits 1",
       {"--backend", "wasapi"},
       false,
       1,
       0,
       {"Could not initialize the WASAPI backend: WASAPI is only available on Windows"},
       {"JACK", "Falling back"}},
      {"explicit dummy runs until SIGINT",
       {"--backend", "dummy", "--input-device", "system"},
       true,
       std::nullopt,
       SIGINT,
       {"Using the dummy audio backend at 48000 Hz, 512-frame periods",
        "--input-device is ignored: the dummy back end has no devices", "Stopping on SIGINT"},
       {"JACK client", "Could not initialize", "Falling back"}},
      {"invalid value exits 2", {"--backend", "jackd"}, false, 2, 0, {"--backend", "--help"}, {"Falling back"}},
      {"out-of-range value exits 2", {"--period-size", "0"}, false, 2, 0, {"--period-size"}, {}},
      {"help lists the options and exits 0",
       {"--help"},
       false,
       0,
       0,
       {"--backend", "--connect-jack-midi-output", "--timesig-denom", "in2-out2-aux2"},
       {"Falling back"}},
  };

  // Started by the first row that needs it and kept for the later ones. Rows without JACK are
  // unaffected, as they get the unused name.
  std::unique_ptr<JackServer> server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.jack_running && !server) {
      server = std::make_unique<JackServer>();
      ASSERT_TRUE(server->ok()) << server->error();
    }
    auto program = start_program(c.args, c.jack_running ? server->name() : absent);
    ASSERT_TRUE(program->started());
    // Tests whether a status is given, not its value: the help row holds 0 and still takes this
    // branch.
    if (c.exits_with) {
      EXPECT_EQ(program->wait(20s), c.exits_with) << program->output();
    } else {
      // The signal has to wait for this line. Sent before the program handles it, SIGTERM or
      // SIGINT would kill the process by default instead of letting it exit with 0.
      ASSERT_TRUE(program->wait_for_output(kRunning, 20s)) << program->output();
      EXPECT_TRUE(program->running()) << program->output();
      program->signal(c.stop_signal);
      EXPECT_EQ(program->wait(20s), 0) << program->output();
    }
    // Read after the process has ended, so that lines printed while stopping, such as "Stopping on
    // SIGINT", are in it.
    const std::string out = program->output();
    for (const auto& s : c.says) EXPECT_NE(out.find(s), std::string::npos) << "missing \"" << s << "\" in:\n" << out;
    for (const auto& s : c.never_says)
      EXPECT_EQ(out.find(s), std::string::npos) << "unexpected \"" << s << "\" in:\n" << out;
  }
}

// A library linked at build time has a NEEDED entry in the dynamic section, and the loader refuses
// to start a program when such a library is missing. The fallback in the next test depends on
// there being none for libjack.
TEST(StandaloneProgram, DoesNotLinkLibjack) {
  // The deleter closes the pipe on an early return from a failed ASSERT as well.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("readelf -d '" + kProgram + "'").c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  // Guards the check after it: with readelf missing or failing, the output would be empty and the
  // absence of "libjack" would prove nothing.
  ASSERT_NE(out.find("NEEDED"), std::string::npos) << out;
  EXPECT_EQ(out.find("libjack"), std::string::npos) << out;
}

// The libjack file is replaced by an empty one in a private mount namespace, as on a machine
// where it is broken or missing: the program still starts and falls back.
TEST(StandaloneProgram, StartsAndFallsBackWhenLibjackCannotBeLoaded) {
  std::string why;
  // Loaded in the test process just to learn which file the loader picks here: dladdr names the
  // file that holds `client_open`, and canonical follows its symlinks to the real file to mount
  // over.
  const JackApi* api = load_jack(&why);
  ASSERT_TRUE(api) << why;
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(api->client_open), &info), 0);
  const std::string library = std::filesystem::canonical(info.dli_fname).string();

  // Some machines forbid unprivileged namespaces. Trying a harmless command first makes that a
  // skip and not a failure.
  ChildProcess probe({"unshare", "-rm", "true"});
  if (probe.wait(10s) != 0) GTEST_SKIP() << "no private mount namespaces here (unshare -rm)";

  // unshare and the shell's exec both replace their process, so the signal below reaches the
  // program itself and the status is its own. If the mount fails, `&&` keeps the program from
  // starting and the wait for the running line fails.
  ChildProcess program(
      {"unshare", "-rm", "sh", "-c", "mount --bind /dev/null '" + library + "' && exec '" + kProgram + "'"},
      {{"DISPLAY", std::nullopt}, {"JACK_DEFAULT_SERVER", testing::unused_jack_server_name()}});
  ASSERT_TRUE(program.wait_for_output(kRunning, 20s)) << program.output();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
  const std::string out = program.output();
  EXPECT_NE(out.find("Could not initialize the JACK backend: could not load libjack.so.0"), std::string::npos) << out;
  EXPECT_NE(out.find("Falling back to the dummy audio backend"), std::string::npos) << out;
}

TEST(StandaloneProgram, RunsAudioThroughARealJackServer) {
  // Declared before the program and the sine client, so it is destroyed after both, even when an
  // ASSERT returns early.
  JackServer server(48000, 256);
  ASSERT_TRUE(server.ok()) << server.error();
  const JackApi& api = server.api();

  auto program = start_program({"--backend", "jack"}, server.name());
  ASSERT_TRUE(program->wait_for_output(kRunning, 20s)) << program->output();

  SineClient sine(api, "brimholt-sine");
  ASSERT_TRUE(sine.ok());
  const std::string product = "Brimholt Test Gain:";
  for (const char* port : {"Input L", "Input R", "Output L", "Output R", "Sidechain L", "Sidechain R", "MIDI In"}) {
    EXPECT_TRUE(api.port_by_name(sine.client(), (product + port).c_str())) << port;
  }
  ASSERT_TRUE(sine.loop_through("Brimholt Test Gain"));

  // Let the connections settle, then measure one second of what comes back. The product's
  // gain is 0 dB: each channel comes back at its own sine's level.
  const auto gain_db = sine.measure_gain_db(48000 / 4, 48000);
  ASSERT_TRUE(gain_db);
  // 0.01 dB is a factor of about 1.0012, so even a slight change of level fails.
  for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], 0.0, 0.01) << "channel " << c;

  program->signal(SIGTERM);
  EXPECT_EQ(program->wait(20s), 0) << program->output();
  EXPECT_NE(program->output().find("Stopping on SIGTERM"), std::string::npos) << program->output();

  // The server is unharmed: still running, still calling its clients, taking new ones,
  // and the program's ports are gone.
  EXPECT_TRUE(server.alive()) << server.log();
  // Counted after the program has ended. Passing this by more than 2048 frames takes more than
  // eight further periods of 256, which shows that the server still calls the sine client.
  const std::uint64_t frames = sine.processed_frames();
  EXPECT_TRUE(eventually([&] { return sine.processed_frames() > frames + 2048; })) << server.log();
  jack_client_t* another = testing::open_test_client(api, "brimholt-after");
  EXPECT_TRUE(another);
  if (another) api.client_close(another);
  // Looked up through the sine client, which is still connected; the same lookup found the port
  // while the program ran.
  EXPECT_FALSE(api.port_by_name(sine.client(), (product + "Input L").c_str()));
}

}  // namespace
}  // namespace brimholt::standalone
