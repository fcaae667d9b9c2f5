// The standalone host on a real JACK server, run in this process with the framework's test
// product so the test can see what reached the plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>

#include "framework/standalone/standalone_host.h"
#include "framework/standalone/tests/eventually.h"
#include "framework/standalone/tests/jack_server.h"
#include "framework/standalone/tests/log_capture.h"
#include "framework/standalone/tests/sine_client.h"
#include "framework/tests/test_product/test_gain.h"

namespace brimholt::standalone {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::JackServer;
using testing::LogCapture;
using testing::SineClient;

class JackHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    unsetenv("DISPLAY");  // the product's editor, if it has one, stays closed
  }
  // A test that failed half-way still stops the host before the server goes.
  void TearDown() override {
    if (result_.valid() && result_.wait_for(0s) != std::future_status::ready) {
      stop_.request();
      result_.wait_for(20s);
    }
  }

  void start(std::vector<const char*> args) {
    const auto& description = plugin::product_description();
    args.insert(args.begin(), "test");
    auto parsed = parse_options(description, static_cast<int>(args.size()), args.data());
    ASSERT_TRUE(parsed.options) << parsed.text;
    host_ = std::make_unique<StandaloneHost>(description, std::move(*parsed.options));
    result_ = std::async(std::launch::async, [this] { return host_->run(stop_); });
    ASSERT_TRUE(
        eventually([this] { return host_->audio_running() || result_.wait_for(0s) == std::future_status::ready; }));
    ASSERT_TRUE(host_->audio_running()) << log_.text();
  }
  int finish() {
    stop_.request();
    if (result_.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the host did not stop";
      return -1;
    }
    return result_.get();
  }
  test_product::TestGainProbe& probe() {
    return *static_cast<test_product::TestGainPlugin&>(host_->instance().plugin()).probe();
  }
  int connections(const std::string& port) {
    const JackApi& api = server_.api();
    jack_port_t* p = api.port_by_name(sine_.client(), port.c_str());
    return p ? api.port_connected(p) : -1;
  }

  LogCapture log_;
  JackServer server_{48000, 256};
  SineClient sine_{server_.api(), "brimholt-sine"};
  StopSignals stop_;
  std::unique_ptr<StandaloneHost> host_;
  std::future<int> result_;
};

TEST_F(JackHost, ConnectsAsToldAndDeliversAudioNotesAndTransport) {
  ASSERT_TRUE(sine_.ok()) << log_.text();
  start({"--backend", "jack", "--input-device", "brimholt-sine", "--output-device",
         "brimholt-sine:in_l, brimholt-sine:in_r", "--midi-input", "brimholt-sine", "--tempo", "90"});

  // The command line made every connection; audio comes back at 0 dB.
  EXPECT_EQ(connections("Brimholt Test Gain:Input L"), 1);
  EXPECT_EQ(connections("Brimholt Test Gain:Sidechain L"), 0);  // the sine client has two outputs only
  EXPECT_EQ(connections("Brimholt Test Gain:MIDI In"), 1);
  EXPECT_EQ(connections("Brimholt Test Gain:Output R"), 1);
  const std::uint64_t settle = sine_.processed_frames() + 12000;
  ASSERT_TRUE(eventually([&] { return sine_.processed_frames() > settle; }));
  sine_.restart_measurement(24064);
  ASSERT_TRUE(eventually([&] { return sine_.measurement_done(); }));
  for (int c = 0; c < 2; ++c) {
    EXPECT_NEAR(sine_.measured_rms(c), SineClient::kAmplitude[c] / std::sqrt(2.0), 1e-3) << c;
  }

  // A note on at offset 100 of a period arrives at offset 100 of the plug-in's block.
  const std::uint64_t sent = sine_.notes_sent();
  sine_.send_note_on(100);
  ASSERT_TRUE(eventually([&] { return sine_.notes_sent() > sent; })) << "the test client stopped";
  ASSERT_TRUE(eventually([&] { return probe().notes_on.load() == 1; }))
      << log_.text() << "blocks " << probe().blocks.load();
  EXPECT_EQ(probe().last_note_timing.load(), 100);
  EXPECT_EQ(probe().notes_off.load(), 0u);
  EXPECT_EQ(probe().last_tempo_milli.load(), 90000);
  EXPECT_GT(probe().aux_frames.load(), 0u);  // the sidechain ports feed the aux input

  EXPECT_EQ(finish(), 0);
  EXPECT_FALSE(host_->audio_running());
}

TEST_F(JackHost, ReinitializesWhenTheServerChangesItsBufferSize) {
  ASSERT_TRUE(sine_.ok()) << log_.text();
  start({"--backend", "jack", "--connect-jack-inputs"});
  EXPECT_EQ(connections("Brimholt Test Gain:Input L"), 1);   // system:capture_1
  EXPECT_EQ(connections("Brimholt Test Gain:Output L"), 1);  // system:playback_1 by default
  EXPECT_EQ(host_->processor().block_frames(), 256u);
  EXPECT_EQ(probe().initializes.load(), 1u);

  ASSERT_EQ(server_.api().set_buffer_size(sine_.client(), 1024), 0);
  ASSERT_TRUE(eventually([&] { return host_->processor().block_frames() == 1024; })) << log_.text();
  EXPECT_EQ(probe().initializes.load(), 2u);
  EXPECT_TRUE(log_.contains("now runs at 48000 Hz with 1024-frame periods")) << log_.text();
  // Processing goes on at the new size.
  const auto frames = host_->processor().frames_processed();
  EXPECT_TRUE(eventually([&] { return host_->processor().frames_processed() > frames + 4096; }));
  EXPECT_EQ(finish(), 0);
}

TEST_F(JackHost, ServerShutdownEndsTheProgramWithStatusOne) {
  start({"--backend", "jack"});
  server_.stop();
  ASSERT_EQ(result_.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(result_.get(), 1);
  EXPECT_TRUE(log_.contains("The JACK audio stream stopped: the JACK server shut down")) << log_.text();
}

}  // namespace
}  // namespace brimholt::standalone
