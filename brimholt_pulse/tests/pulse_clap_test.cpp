// The tremolo through its built .clap, as a host loads it: identity, value texts, the host
// transport of each scenario, a mono buffer and an impossible rate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "brimholt_pulse/tests/transport_scenarios.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/plugin/params.h"

namespace brimholt::pulse {
namespace {

using namespace brimholt::clap::testing;

// Every test gets its own loaded module and one plugin made from it. SetUp uses fatal assertions
// because each later step dereferences the previous result. GoogleTest still calls TearDown after
// such a failure, where resetting an empty pointer does nothing.
class PulseClap : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
    ASSERT_TRUE(module_) << error;
    plugin_ = std::make_unique<TestPlugin>(*module_, host_);
    ASSERT_TRUE(plugin_->ok());
  }
  void TearDown() override {
    // The plugin was created from the module, so it has to go before the module is released.
    plugin_.reset();
    module_.reset();
  }
  static clap_id id(const char* string_id) { return plugin::host_param_id(string_id); }

  std::unique_ptr<PluginModule> module_;
  TestHost host_;
  std::unique_ptr<TestPlugin> plugin_;
};

// Each optional value sets its field and its flag together. A missing one leaves the flag clear,
// which tells the plugin to disregard the zero in that field.
clap_event_transport_t clap_transport(const testing::TransportScenario& s) {
  clap_event_transport_t t{};
  t.header.size = sizeof t;
  t.header.type = CLAP_EVENT_TRANSPORT;
  if (s.playing) t.flags |= CLAP_TRANSPORT_IS_PLAYING;
  if (s.tempo) {
    t.flags |= CLAP_TRANSPORT_HAS_TEMPO;
    t.tempo = *s.tempo;
  }
  if (s.beats) {
    t.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    // CLAP positions are fixed-point integers, so the scaling is done in double before the cast:
    // beat 2.25 times 2^31 gives 4831838208. Casting first would cut it to beat 2.
    t.song_pos_beats = static_cast<clap_beattime>(*s.beats * static_cast<double>(CLAP_BEATTIME_FACTOR));
  }
  if (s.seconds) {
    t.flags |= CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
    t.song_pos_seconds = static_cast<clap_sectime>(*s.seconds * static_cast<double>(CLAP_SECTIME_FACTOR));
  }
  return t;
}

TEST_F(PulseClap, DescribesTheTremolo) {
  const clap_plugin_descriptor_t* d = module_->descriptor();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "audio.brimholt.pulse");
  EXPECT_STREQ(d->name, "Brimholt Pulse");
  EXPECT_STREQ(d->description, "Harmonic & Amplitude Tremolo Plugin");
  ASSERT_NE(d->features, nullptr);
  EXPECT_STREQ(d->features[0], "audio-effect");
  EXPECT_STREQ(d->features[1], "tremolo");
  EXPECT_STREQ(d->features[2], "stereo");
  // The feature list ends with a null pointer, so this check also proves that there is no fourth
  // feature.
  EXPECT_EQ(d->features[3], nullptr);
  EXPECT_EQ(plugin_->param_infos().size(), 9u);
  EXPECT_EQ(plugin_->latency()->get(plugin_->clap()), 0u);
  const auto bypass = plugin_->param_named("Bypass");
  ASSERT_TRUE(bypass);
  EXPECT_EQ(bypass->flags & CLAP_PARAM_IS_BYPASS, 0u) << "an ordinary parameter";
}

TEST_F(PulseClap, ValueTexts) {
  struct Case {
    const char* id;
    double value;
    const char* text;
  };
  // Values are plain, not normalized: division 6.0 is the choice at index 6. The output case
  // covers a small negative value that rounds to zero and must not be shown as "-0.00".
  const Case cases[] = {{"output", -0.004, "0.00 dB"}, {"rate", 0.05, "0.05 Hz"}, {"stereo_phase", 90.0, "90.00\u00b0"},
                        {"depth", 0.5, "0.50"}, {"division", 6.0, "EighthTriplet"}, {"shape", 2.0, "Square"}};
  for (const Case& c : cases) EXPECT_EQ(plugin_->value_to_text(id(c.id), c.value), c.text) << c.id;
}

TEST_F(PulseClap, BeatPositionFromTheHostTransport) {
  std::vector<testing::TransportScenario> scenarios(std::begin(testing::kCommonScenarios),
                                                    std::end(testing::kCommonScenarios));
  scenarios.push_back(testing::kSecondsScenario);
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.what);
    // Each scenario starts on a fresh instance, so no LFO phase carries over. Without this reset
    // the assignment below would build the new plugin while the old one still exists on the same
    // host.
    plugin_.reset();
    plugin_ = std::make_unique<TestPlugin>(*module_, host_);
    ASSERT_TRUE(plugin_->load(testing::kSyncedTriangleState));
    ASSERT_TRUE(plugin_->activate(testing::kSampleRate, 1, 512));
    const clap_event_transport_t transport = clap_transport(s);
    // With a constant input of 1 the output is the tremolo's gain itself, so each sample can be
    // compared directly with the expected curve.
    AudioIO io{{Channels(2, std::vector<float>(512, 1.0f))}, {}};
    ASSERT_NE(plugin_->process(io, 512, nullptr, nullptr, &transport), CLAP_PROCESS_ERROR);
    for (std::uint32_t i = 0; i < 512; ++i) {
      ASSERT_NEAR(io.outputs[0][0][i], testing::synced_triangle_output(s, i), 1e-4f) << i;
      ASSERT_EQ(io.outputs[0][1][i], io.outputs[0][0][i]) << i;
    }
  }
}

// Depth 0 leaves only the output gain: -6 dB is a factor of about 0.5012, so 0.5 becomes about
// 0.2506.
TEST_F(PulseClap, MonoBufferIsTheLeftChannel) {
  ASSERT_TRUE(plugin_->load("{\"version\": \"0.6.1\", \"params\": {\"depth\": {\"f32\": 0.0}, \"output\": {\"f32\": -6.0}}}"));
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
  std::vector<float> in(512, 0.5f);
  // Input and output share one pointer, so the loop below reads the processed samples from `in`.
  const TestPlugin::Ports inputs = {{in.data()}}, outputs = {{in.data()}};  // in place
  EXPECT_NE(plugin_->process_raw(512, inputs, outputs), CLAP_PROCESS_ERROR);
  for (const float v : in) ASSERT_FLOAT_EQ(v, 0.5f * std::pow(10.0f, -6.0f / 20.0f));
}

// The refused activation and the good one use the same instance, so a failed attempt must leave
// nothing behind that blocks the next.
TEST_F(PulseClap, ActivationAtAnImpossibleRateFailsAndTheOldOneStillWorks) {
  EXPECT_FALSE(plugin_->activate(3'000'000.0, 1, 512));
  ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
  AudioIO io{{noise(2, 512, 8)}, {}};
  EXPECT_NE(plugin_->process(io, 512), CLAP_PROCESS_ERROR);
}

}  // namespace
}  // namespace brimholt::pulse
