// The detailed compressor as hosts run it, one table through the offline host, the built
// .clap and the built VST3 bundle: identity, ports, the latency and how the host hears of it,
// the delayed neutral path, the bypass fade onto the aligned dry signal, the kit's rows (an
// impossible rate, a mono buffer) and the sidechain's reach.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::lm7 {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

const kit::ExpectedIdentity kIdentity{
    .name = "LM-7",
    .params = 19,
    .clap_id = "audio.brimholt.lm7",
    .clap_features = "audio-effect|utility",
    .vst3_id = "mirBmLC7ompressr",  // "BrimLm7Compressr" in COM GUID order
    .vst3_subcategories = "Fx|Dynamics",
    .values = {{"detection_mode", 1.0}, {"sidechain_filter_type", 1.0}, {"threshold", -20.0}},
};

const kit::ExpectedPorts kPorts{.main_name = "Main Input", .aux_channels = 2, .aux_name = "Sidechain"};

// `in` delayed by `frames`, zeros in front.
Channels delayed(const Channels& in, std::size_t frames) {
  Channels out = in;
  for (std::size_t c = 0; c < in.size(); ++c)
    for (std::size_t i = 0; i < in[c].size(); ++i) out[c][i] = i >= frames ? in[c][i - frames] : 0.0f;
  return out;
}

// The description a host shows beside the name.
void declares_its_description(kit::Driver& d) {
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (d.format() == Format::Clap) {
    EXPECT_EQ(std::string(d.clap_plugin()->clap()->desc->description),
              "Clean digital compressor with lookahead and sidechain");
  }
#endif
  if (d.format() == Format::Offline) {
    EXPECT_EQ(plugin::product_description().clap_description, "Clean digital compressor with lookahead and sidechain");
  }
}

// Where nothing reduces the gain the output is the input 10 ms late, bit for bit, in blocks
// of any size and after a zero-length block.
void delayed_transparent_when_neutral(kit::Driver& d) {
  d.set({{"threshold", 0.0}, {"ratio", 1.0}});
  struct Case {
    double rate;
    std::size_t latency;
  };
  for (const Case c : {Case{44100.0, 441}, Case{48000.0, 480}}) {
    SCOPED_TRACE(c.rate);
    ASSERT_TRUE(d.activate(c.rate, 1024));
    kit::Block empty(Channels(2));
    EXPECT_TRUE(d.process(empty)) << "a zero-length block";
    const Channels in = testing::noise(2, 9000, 1, 0.5);
    const auto out = d.render(in, 333);
    ASSERT_TRUE(out);
    const auto diff = kit::first_difference(*out, delayed(in, c.latency));
    EXPECT_FALSE(diff) << *diff;
  }
}

// The latency follows the rate, and the host hears of the change.
void latency_follows_the_rate(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  EXPECT_EQ(d.latency(), 480u);
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  const int told = d.clap_plugin() ? d.clap_plugin()->host().calls().latency_changed.load() : 0;
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (d.vst3_instance()) d.vst3_instance()->handler().restarts.clear();
#endif
  ASSERT_TRUE(d.activate(96000.0, 512));
  EXPECT_EQ(d.latency(), 960u);
  kit::Block b(testing::noise(2, 512, 2, 0.5));
  ASSERT_TRUE(d.process(b));
  EXPECT_EQ(d.latency(), 960u);
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (d.clap_plugin()) {
    EXPECT_GT(d.clap_plugin()->host().calls().latency_changed.load(), told);
    EXPECT_EQ(d.clap_plugin()->host().calls().latency_changed_outside_activate.load(), 0);
  }
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (d.vst3_instance()) {
    EXPECT_TRUE(d.vst3_instance()->handler().saw_restart(vst3::abi::kLatencyChanged));
  }
#endif
}

// Bypassed at frame 0 of a block, the output fades over 5 ms (240 frames at 48 kHz) onto the
// input delayed by the latency.
void bypass_fades_to_the_aligned_dry(kit::Driver& d) {
  d.set({{"threshold", -40.0}, {"ratio", 10.0}});
  ASSERT_TRUE(d.activate(48000.0, 1024));
  kit::Block warm(testing::noise(2, 1024, 3, 0.5));
  const Channels first = warm.main;
  ASSERT_TRUE(d.process(warm));
  kit::Block b(testing::noise(2, 512, 4, 0.5));
  const Channels second = b.main;
  b.params.push_back({0, "bypass", 1.0});
  ASSERT_TRUE(d.process(b));
  for (std::size_t i = 0; i < 512; ++i) {
    const float dry = i < 480 ? first[0][1024 - 480 + i] : second[0][i - 480];
    if (i < 230) {
      ASSERT_NE(b.main[0][i], dry) << "still fading at " << i;
    } else if (i >= 240) {
      ASSERT_EQ(b.main[0][i], dry) << "dry from " << i;
    }
  }
}

// The detector hears a loud sidechain; the block's output with an aux whose second channel
// is one sample short differs from the full aux's only at the last sample, which falls back
// to the main input. 10 ms of lookahead puts each sample's detection on the sample it leaves
// with. In place only: CLAP and VST3 buffers give every channel of a bus the block's length.
void short_aux_changes_only_the_last_sample(kit::Driver& d) {
  d.set({{"sidechain_active", 1.0}, {"detection_mode", 0.0}, {"lookahead", 10.0}, {"attack", 0.1}});
  auto run = [&](std::size_t right_length) {
    EXPECT_TRUE(d.activate(48000.0, 1024));
    kit::Block b(Channels(2, std::vector<float>(1024, 0.1f)));
    b.aux.push_back({std::vector<float>(1024, 0.9f), std::vector<float>(right_length, 0.9f)});
    EXPECT_TRUE(d.process(b));
    return b.main;
  };
  const Channels full = run(1024);
  const Channels shorter = run(1023);
  for (std::size_t i = 0; i < 1023; ++i) ASSERT_EQ(shorter[0][i], full[0][i]) << i;
  EXPECT_GT(shorter[0][1023], full[0][1023]) << "the last sample hears the quieter main input";
  EXPECT_LT(full[0][1023], 0.09f) << "the loud aux compresses";
}

// With the sidechain off, whatever is routed to it changes nothing.
void sidechain_off_ignores_the_aux(kit::Driver& d) {
  d.set({{"threshold", -30.0}, {"sidechain_mix", 1.0}});
  const Channels in = testing::noise(2, 2048, 5, 0.5);
  auto run = [&](double aux_amplitude) {
    EXPECT_TRUE(d.activate(48000.0, 2048));
    kit::Block b(in);
    b.aux.push_back(testing::sine(2, 2048, 100.0, 48000.0, aux_amplitude));
    EXPECT_TRUE(d.process(b));
    return b.main;
  };
  const Channels silent = run(0.0);
  const Channels loud = run(1.0);
  EXPECT_TRUE(kit::same_bits(loud, silent)) << kit::first_difference(loud, silent).value_or("");
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    {"DeclaresItsDescription", declares_its_description, {Format::Offline, Format::Clap}},
    {"DelayedTransparentWhenNeutral", delayed_transparent_when_neutral},
    kit::latency_reported(480),
    {"LatencyFollowsTheRate", latency_follows_the_rate},
    {"BypassFadesToTheAlignedDry", bypass_fades_to_the_aligned_dry},
    kit::impossible_rate_refused(3'000'000.0, false),
    kit::mono_buffer_untouched({{"threshold", -40.0}, {"makeup", 12.0}}),
    {"ShortAuxChangesOnlyTheLastSample", short_aux_changes_only_the_last_sample, {Format::Offline}},
    {"SidechainOffIgnoresTheAux", sidechain_off_ignores_the_aux},
    kit::clap_ports_declared(kPorts),
    kit::vst3_buses_declared(kPorts),
};

BRIMHOLT_PRODUCT_SCENARIOS(Lm7Formats, kScenarios);

}  // namespace
}  // namespace brimholt::lm7
