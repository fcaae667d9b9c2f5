// A product's standalone program on a private JACK server (48 kHz, 256-frame periods) with a
// sine client beside it: starts the program without a display, checks the JACK client it
// registers and its ports, loops the sine client through it, measures what comes back, and
// stops it. What every product's JACK test does around its own measurement. [test thread]
//
//   StandaloneOnJack run("Brimholt Gate");
//   ASSERT_NO_FATAL_FAILURE(run.start(BRIMHOLT_GATE_STANDALONE));
//   run.expect_ports({"Input L", "Input R", "Output L", "Output R"});
//   ASSERT_TRUE(run.loop_through());
//   run.expect_gain_db(0.0, 0.01);
//   run.stop();
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/standalone/tests/child_process.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/sine_client.h"

namespace brimholt::standalone::testing {

class StandaloneOnJack {
 public:
  static constexpr int kSampleRate = 48000;

  // client: the name the program registers with JACK (the product's name).
  explicit StandaloneOnJack(std::string client) : client_(std::move(client)) {}

  // Starts `program --backend jack <extra_args>` on the server, waits until it runs and checks
  // that it reports its client at 48000 Hz, then opens the sine client. Fatal failures are
  // recorded: call it inside ASSERT_NO_FATAL_FAILURE.
  void start(const std::string& program, const std::vector<std::string>& extra_args = {}) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(server_.ok()) << server_.error();
    std::vector<std::string> argv = {program, "--backend", "jack"};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    program_.emplace(argv,
                     std::map<std::string, std::optional<std::string>>{
                         {"JACK_DEFAULT_SERVER", server_.name()}, {"DISPLAY", std::nullopt}, {"BRIMHOLT_LOG", "info"}});
    ASSERT_TRUE(program_->wait_for_output("until SIGINT or SIGTERM", 20s)) << program_->output();
    const std::string running = "JACK client \"" + client_ + "\" running at " + std::to_string(kSampleRate) + " Hz";
    EXPECT_NE(program_->output().find(running), std::string::npos) << program_->output();
    sine_.emplace(server_.api(), "brimholt-test-sine");
    ASSERT_TRUE(sine_->ok());
  }

  // "<client>:<name>".
  std::string port(const std::string& name) const { return client_ + ":" + name; }

  // The program has every port of `present` and none of `absent` (an effect: no MIDI input).
  void expect_ports(std::initializer_list<const char*> present,
                    std::initializer_list<const char*> absent = {"MIDI In"}) {
    for (const char* name : present) EXPECT_TRUE(api().port_by_name(sine_->client(), port(name).c_str())) << name;
    for (const char* name : absent) EXPECT_FALSE(api().port_by_name(sine_->client(), port(name).c_str())) << name;
  }

  // The sine client's outputs into "<input> L/R" of the program and its "<output> L/R" back.
  bool loop_through(const std::string& input = "Input", const std::string& output = "Output") {
    return sine_->connect(sine_->port("out_l"), port(input + " L")) &&
           sine_->connect(sine_->port("out_r"), port(input + " R")) &&
           sine_->connect(port(output + " L"), sine_->port("in_l")) &&
           sine_->connect(port(output + " R"), sine_->port("in_r"));
  }

  // Each channel's gain over a second, after a quarter second to settle unless told.
  std::optional<std::array<double, 2>> measure_gain_db(std::uint64_t settle_frames = kSampleRate / 4) {
    return sine_->measure_gain_db(settle_frames, kSampleRate);
  }
  // Both channels measure expected_db within tolerance_db.
  void expect_gain_db(double expected_db, double tolerance_db) {
    const auto gain_db = measure_gain_db();
    ASSERT_TRUE(gain_db);
    for (int c = 0; c < 2; ++c) EXPECT_NEAR((*gain_db)[c], expected_db, tolerance_db) << "channel " << c;
  }

  // SIGTERM: the program exits with status 0 and the server is still up.
  void stop() {
    using namespace std::chrono_literals;
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->wait(20s), 0) << program_->output();
    EXPECT_TRUE(server_.alive()) << server_.log();
  }

  const JackApi& api() const { return server_.api(); }
  SineClient& sine() { return *sine_; }
  ChildProcess& program() { return *program_; }

 private:
  std::string client_;
  JackServer server_{kSampleRate, 256};
  std::optional<ChildProcess> program_;
  std::optional<SineClient> sine_;
};

}  // namespace brimholt::standalone::testing
