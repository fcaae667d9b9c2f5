// The tremolo as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity, transparency at depth 0, no latency, the bypass fade, a rate
// the meter cannot run at, a mono buffer processed as the left channel, the beat position
// each host transport gives, and what each format tells its host about the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "brimholt_pulse/src/lib/pulse_plugin.h"
#include "framework/plugin/params.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::pulse {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt Pulse",
    .params = 9,
    .clap_id = "audio.brimholt.pulse",
    .clap_features = "audio-effect|tremolo|stereo",
    .vst3_id = "mirBohtlPulse000",  // "BrimholtPulse000" in COM GUID order
    .vst3_subcategories = "Fx|Modulation|Stereo",
};

const kit::Settings kQuieter = {{"depth", 0.0}, {"output", -6.0}};

// Channel 0 is the left input, the right one is silence, and only channel 0 is written.
void mono_buffer_is_the_left_channel(kit::Driver& d) {
  d.set(kQuieter);
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block mono(testing::Channels(1, std::vector<float>(512, 0.5f)));
  mono.in_place = true;
  ASSERT_TRUE(d.process(mono));
  ASSERT_EQ(mono.main.size(), 1u);
  for (const float v : mono.main[0]) ASSERT_FLOAT_EQ(v, 0.5f * std::pow(10.0f, -6.0f / 20.0f));
}

// A synced triangle at full depth over a constant 1 leaves |2p - 1| for the LFO phase p, so
// the phase of every sample can be read back. The grid advances 1/24000 beat (a quarter is
// one cycle) per sample at 48 kHz: the host's tempo when usable, else 120 BPM.
const kit::Settings kSyncedTriangle = {{"sync", 1}, {"depth", 1}, {"shape", 1}, {"division", 2}};

struct TransportCase {
  const char* what;
  bool playing;
  std::optional<double> tempo;
  std::optional<double> beats;
  std::optional<double> seconds;        // CLAP has no sample position
  std::optional<std::int64_t> samples;  // VST3 has no seconds, and always sends samples
  double first_phase;                   // the phase of the block's first sample
  std::vector<Format> only;
};

const TransportCase kTransports[] = {
    {"120 BPM from beat 0", true, 120.0, 0.0, std::nullopt, std::nullopt, 0.0, {}},
    {"120 BPM at beat 2.25", true, 120.0, 2.25, std::nullopt, std::nullopt, 0.25, {}},
    {"tempo 1.0 advances at 120", true, 1.0, 0.1, std::nullopt, std::nullopt, 0.1, {}},
    {"no tempo advances at 120", true, std::nullopt, 0.1, std::nullopt, std::nullopt, 0.1, {}},
    {"stopped ignores the positions and runs from phase 0", false, 120.0, 0.25, std::nullopt, 12000, 0.0, {}},
    {"only seconds at 0.5 BPM", true, 0.5, std::nullopt, 60.0, std::nullopt, 0.5, {Format::Offline, Format::Clap}},
    {"only samples at 0.5 BPM", true, 0.5, std::nullopt, std::nullopt, 2'880'000, 0.5, {Format::Offline, Format::Vst3}},
};

void beat_position_from_the_host_transport(kit::Driver& d) {
  for (const TransportCase& c : kTransports) {
    if (!c.only.empty() && std::find(c.only.begin(), c.only.end(), d.format()) == c.only.end()) continue;
    SCOPED_TRACE(c.what);
    d.set(kSyncedTriangle);
    ASSERT_TRUE(d.activate(48000.0, 512));
    plugin::Transport t;
    t.sample_rate = 48000.0f;
    t.playing = c.playing;
    t.tempo = c.tempo;
    t.pos_beats = c.beats;
    t.pos_seconds = c.seconds;
    t.pos_samples = c.samples;
    kit::Block b(testing::Channels(2, std::vector<float>(512, 1.0f)));
    b.transport = t;
    ASSERT_TRUE(d.process(b));
    for (std::uint32_t i = 0; i < 512; ++i) {
      const double p = std::fmod(c.first_phase + static_cast<double>(i) / 24000.0, 1.0);
      ASSERT_NEAR(b.main[0][i], std::fabs(2.0 * p - 1.0), 1e-4) << i;
      ASSERT_EQ(b.main[1][i], b.main[0][i]) << i;
    }
  }
}

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
void clap_texts_and_an_ordinary_bypass(kit::Driver& d) {
  clap::testing::TestPlugin& p = *d.clap_plugin();
  struct Case {
    const char* id;
    double value;
    const char* text;
  };
  const Case cases[] = {{"output", -0.004, "0.00 dB"},         {"rate", 0.05, "0.05 Hz"},
                        {"stereo_phase", 90.0, "90.00\u00b0"}, {"depth", 0.5, "0.50"},
                        {"division", 6.0, "EighthTriplet"},    {"shape", 2.0, "Square"}};
  for (const Case& c : cases) EXPECT_EQ(p.value_to_text(plugin::host_param_id(c.id), c.value), c.text) << c.id;
  const auto bypass = p.param_named("Bypass");
  ASSERT_TRUE(bypass);
  EXPECT_EQ(bypass->flags & CLAP_PARAM_IS_BYPASS, 0u) << "an ordinary parameter";
}
#endif

#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
void vst3_parameters(kit::Driver& d) {
  namespace abi = vst3::abi;
  const auto params = d.vst3_instance()->parameters();
  ASSERT_EQ(params.size(), 9u);
  const char* titles[] = {"Rate", "Sync", "Division", "Depth", "Shape", "Stereo Phase", "Output", "Bypass", "Delta"};
  for (std::size_t i = 0; i < params.size(); ++i) {
    EXPECT_EQ(params[i].title, titles[i]);
    EXPECT_EQ(params[i].flags & abi::ParameterInfo::kIsBypass, 0) << titles[i];
  }
  EXPECT_EQ(params[2].step_count, 6);
  EXPECT_EQ(params[4].step_count, 2);
  EXPECT_EQ(params[0].step_count, 0);
}
#endif

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral({{"depth", 0.0}}),
    kit::latency_reported(0),
    // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
    kit::bypass_crossfade(kQuieter, 230, 240),
    kit::impossible_rate_refused(3'000'000.0, false),
    {"MonoBufferIsTheLeftChannel", mono_buffer_is_the_left_channel},
    {"BeatPositionFromTheHostTransport", beat_position_from_the_host_transport},
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
    {"TextsAndAnOrdinaryBypass", clap_texts_and_an_ordinary_bypass, {Format::Clap}},
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
    {"Parameters", vst3_parameters, {Format::Vst3}},
#endif
};

BRIMHOLT_PRODUCT_SCENARIOS(PulseFormats, kScenarios);

}  // namespace
}  // namespace brimholt::pulse
