// The equaliser as hosts run it, one table through the offline host, the built .clap and the
// built VST3 bundle: identity, a transparent fresh instance, no latency, the bypass fade,
// reactivation at a new rate, a mono buffer left alone, a rate the meter cannot run at, and
// stereo as the only bus arrangement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::eq {
namespace {

namespace kit = testing::kit;
using kit::Format;

const kit::ExpectedIdentity kIdentity{
    .name = "Brimholt EQ",
    .params = 136,
    .clap_id = "audio.brimholt.eq",
    .clap_features = "audio-effect|equalizer",
    .vst3_id = "mirBohtlEq000000",  // "BrimholtEq000000" in COM GUID order
    .vst3_subcategories = "Fx|EQ",
};

void reactivates_at_a_new_rate(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  kit::Block first(testing::noise(2, 512, 11));
  ASSERT_TRUE(d.process(first));
  ASSERT_TRUE(d.activate(96000.0, 512));
  d.reset();
  kit::Block b(testing::noise(2, 512, 12));
  const testing::Channels in = b.main;
  ASSERT_TRUE(d.process(b));
  EXPECT_TRUE(kit::same_bits(b.main, in));
}

const kit::Settings kOneBandLouder = {{"active_bands_count", 1}, {"b1_enable", 1}, {"output", 6}};

// What the mono pass leaves alone besides the audio: no capture, no metering, the band
// offsets still published; a buffer with no channels at all is taken too.
void mono_buffer_leaves_the_records_alone(kit::Driver& d) {
  d.set(kOneBandLouder);
  ASSERT_TRUE(d.activate(48000.0, 512));
  EqPlugin& eq = d.offline()->plugin_as<EqPlugin>();
  const std::uint64_t written = eq.capture()->write_count();
  const std::uint64_t sequence = eq.telemetry()->sequence();
  kit::Block mono(testing::noise(1, 512, 13));
  mono.in_place = true;
  ASSERT_TRUE(d.process(mono));
  EXPECT_EQ(eq.capture()->write_count(), written);
  EXPECT_EQ(eq.meter().frames_since_reset(), 0u);
  EXPECT_EQ(eq.telemetry()->sequence(), sequence + 2);
  testing::Channels none(0);
  d.offline()->process(none, 64);
  EXPECT_EQ(eq.capture()->write_count(), written);
}

#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
void offers_stereo_only(kit::Driver& d) {
  namespace abi = vst3::abi;
  abi::IAudioProcessor* processor = d.vst3_instance()->processor();
  abi::SpeakerArrangement mono[] = {abi::speaker::kMono};
  abi::SpeakerArrangement mono_out = abi::speaker::kMono;
  EXPECT_EQ(processor->setBusArrangements(mono, 1, &mono_out, 1), abi::kResultFalse);
  abi::SpeakerArrangement stereo[] = {abi::speaker::kStereo};
  abi::SpeakerArrangement stereo_out = abi::speaker::kStereo;
  EXPECT_EQ(processor->setBusArrangements(stereo, 1, &stereo_out, 1), abi::kResultOk);
}
#endif

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::transparent_when_neutral(),
    kit::latency_reported(0),
    // 5 ms at 48 kHz; the last steps of the fade may already round to the dry sample.
    kit::bypass_crossfade({{"active_bands_count", 2}, {"b2_enable", 1}, {"b2_gain", 9}}, 230, 240),
    {"ReactivatesAtANewRate", reactivates_at_a_new_rate},
    kit::mono_buffer_untouched(kOneBandLouder),
    {"MonoBufferLeavesTheRecordsAlone", mono_buffer_leaves_the_records_alone, {Format::Offline}},
    kit::impossible_rate_refused(),
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
    {"OffersStereoOnly", offers_stereo_only, {Format::Vst3}},
#endif
};

BRIMHOLT_PRODUCT_SCENARIOS(EqFormats, kScenarios);

}  // namespace
}  // namespace brimholt::eq
