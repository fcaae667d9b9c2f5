// The tuner as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity and ports, the kit's rows (transparent, no latency, a mono
// buffer left alone, an impossible rate refused), normal samples bit for bit and the others
// as 0, active and bypassed. The offline rows read
// the plug-in itself: bypass measures nothing, the beat position without a host tempo, a mono
// buffer advances nothing, a meter reset waits for an active block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "brimholt_tuner/src/lib/tuner_plugin.h"
#include "framework/testing/kit/product_kit.h"

namespace brimholt::tuner {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Noise with a NaN, both infinities and a subnormal in each channel.
Channels with_bad_samples(std::size_t frames) {
  Channels in = testing::noise(2, frames, 7, 0.5);
  for (auto& ch : in) {
    ch[10] = std::numeric_limits<float>::quiet_NaN();
    ch[20] = std::numeric_limits<float>::infinity();
    ch[30] = -std::numeric_limits<float>::infinity();
    ch[40] = std::numeric_limits<float>::denorm_min();
  }
  return in;
}

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt TUNER",
    .params = 5,
    .clap_id = "audio.brimholt.tuner",
    .clap_features = "audio-effect|analyzer|stereo",
    .vst3_id = "mirBuTenr0000000",  // "BrimTuner0000000" in COM GUID order
    .vst3_subcategories = "Fx|Analyzer",
};

// Main stereo in and the unchanged stereo out, nothing else.
const kit::ExpectedPorts kPorts{.main_name = "Main stereo", .output_name = "Unchanged stereo"};

// Active or bypassed, the host gets back every normal sample bit for bit and 0 for the
// samples that are not normal numbers.
kit::Scenario passes_normal_samples_unchanged(bool bypass) {
  return {bypass ? "BypassedPassesNormalSamplesUnchanged" : "PassesNormalSamplesUnchanged", [bypass](kit::Driver& d) {
            d.set({{"bypass", bypass ? 1.0 : 0.0}});
            ASSERT_TRUE(d.activate(48000.0, 512));
            const Channels in = with_bad_samples(2000);
            const auto out = d.render(in, 512);
            ASSERT_TRUE(out);
            for (std::size_t c = 0; c < 2; ++c)
              for (std::size_t i = 0; i < in[c].size(); ++i) {
                const float x = in[c][i];
                const float want = std::isnormal(x) ? x : 0.0f;
                ASSERT_TRUE(same_bits((*out)[c][i], want)) << c << " " << i;
              }
          }};
}

// ---- offline rows: the plug-in's own records

TunerPlugin& tuner_of(kit::Driver& d) { return d.offline()->plugin_as<TunerPlugin>(); }

void bypass_measures_nothing(kit::Driver& d) {
  d.set({{"bypass", 1}});
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(2, 4096, 3, 0.5), 512));
  const TunerPlugin& t = tuner_of(d);
  EXPECT_EQ(t.shared()->history_written.load(), 0u);
  EXPECT_TRUE(std::isnan(t.readout()->momentary.load()));
  EXPECT_EQ(t.readout()->true_peak_max.load(), core::MeterReadout::kNoPeak);
  EXPECT_EQ(t.beat_position(), 0.0);
}

void beats_advance_at_120_without_a_host_tempo(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(2, 48000, 3, 0.5), 500));
  const TunerPlugin& t = tuner_of(d);
  EXPECT_FLOAT_EQ(t.tempo(), 120.0f);
  EXPECT_NEAR(t.beat_position(), 2.0, 1e-9) << "one second at 120 bpm";
  EXPECT_EQ(t.shared()->history_written.load(), 48000u);
  EXPECT_FALSE(t.shared()->transport_valid.load()) << "no transport playing";
}

void a_mono_buffer_advances_nothing(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(1, 4096, 3, 0.5), 512));
  const TunerPlugin& t = tuner_of(d);
  EXPECT_EQ(t.shared()->history_written.load(), 0u);
  EXPECT_EQ(t.beat_position(), 0.0);
  EXPECT_EQ(t.readout()->true_peak_max.load(), core::MeterReadout::kNoPeak);
}

void a_meter_reset_waits_for_an_active_block(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  ASSERT_TRUE(d.render(testing::noise(2, 48000, 3, 0.5), 512));
  const TunerPlugin& t = tuner_of(d);
  ASSERT_GT(t.readout()->true_peak_max.load(), -20.0f);
  t.readout()->request_reset();
  t.shared()->request_reset();
  d.set({{"bypass", 1}});
  ASSERT_TRUE(d.render(testing::noise(2, 512, 4, 0.5), 512));
  EXPECT_GT(t.readout()->true_peak_max.load(), -20.0f) << "bypassed: the request waits";
  const std::uint64_t epoch = t.shared()->epoch.load();
  d.set({{"bypass", 0}});
  ASSERT_TRUE(d.render(Channels(2, std::vector<float>(512, 0.0f)), 512));
  EXPECT_EQ(t.readout()->true_peak_max.load(), core::MeterReadout::kNoPeak);
  EXPECT_GT(t.shared()->epoch.load(), epoch);
  EXPECT_EQ(t.shared()->history_written.load(), 512u);
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::clap_ports_declared(kPorts),
    kit::vst3_buses_declared(kPorts),
    kit::transparent_when_neutral(),
    kit::latency_reported(0, {{"window", 200}}),
    kit::mono_buffer_untouched(),
    kit::impossible_rate_refused(),
    passes_normal_samples_unchanged(false),
    passes_normal_samples_unchanged(true),
    {"BypassMeasuresNothing", bypass_measures_nothing, {Format::Offline}},
    {"BeatsAdvanceAt120WithoutAHostTempo", beats_advance_at_120_without_a_host_tempo, {Format::Offline}},
    {"AMonoBufferAdvancesNothing", a_mono_buffer_advances_nothing, {Format::Offline}},
    {"AMeterResetWaitsForAnActiveBlock", a_meter_reset_waits_for_an_active_block, {Format::Offline}},
};

BRIMHOLT_PRODUCT_SCENARIOS(TunerFormats, kScenarios);

}  // namespace
}  // namespace brimholt::tuner
