// The noise suppressor as hosts run it, one table through the offline host, the built .clap
// and the built VST3 bundle: identity and ports, the latency at two rates (and the host told
// of the change), the one-frame delay of the dry path, the bypass fade to the aligned dry
// signal, an impossible rate, a mono buffer, and the same output whatever the block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"
#include "framework/testing/kit/product_kit.h"

#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
#include "framework/clap/tests/clap_test_host.h"
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
#include "framework/vst3/tests/test_host.h"
#endif

namespace brimholt::noise {
namespace {

namespace kit = testing::kit;
using kit::Format;
using testing::Channels;

constexpr std::uint32_t kLatency48k = 1024;

// The input delayed by `frames`, zeros in front.
Channels delayed(const Channels& in, std::size_t frames) {
  Channels out = in;
  for (std::size_t c = 0; c < in.size(); ++c)
    for (std::size_t i = 0; i < in[c].size(); ++i) out[c][i] = i >= frames ? in[c][i - frames] : 0.0f;
  return out;
}

const kit::ExpectedIdentity kIdentity{
    .name = "DR-9",
    .params = 5,
    .clap_id = "audio.brimholt.noise-suppressor",
    .clap_features = "audio-effect|filter|utility",
    .vst3_id = "mirBoNsieSup0000",  // "BrimNoiseSup0000" in COM GUID order
    .vst3_subcategories = "Fx|Filter",
    .values = {{"suppress", 0.0}, {"mask_release", 180.0, 1e-3}},
};

// 1024 at 48 kHz, 2048 once activated again at 96 kHz, and the host hears of the change.
void latency_follows_the_rate(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 512));
  EXPECT_EQ(d.latency(), kLatency48k);
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  int clap_changes = 0;
  if (d.clap_plugin()) clap_changes = d.clap_plugin()->host().calls().latency_changed.load();
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (d.vst3_instance()) d.vst3_instance()->handler().restarts.clear();
#endif
  ASSERT_TRUE(d.activate(96000.0, 512));
  EXPECT_EQ(d.latency(), 2048u);
  kit::Block b(testing::noise(2, 512, 7, 0.5));
  ASSERT_TRUE(d.process(b));
  EXPECT_EQ(d.latency(), 2048u) << "after a block";
#if defined(BRIMHOLT_CLAP_PLUGIN_PATH)
  if (d.clap_plugin()) {
    EXPECT_GT(d.clap_plugin()->host().calls().latency_changed.load(), clap_changes);
    EXPECT_EQ(d.clap_plugin()->host().calls().latency_changed_outside_activate.load(), 0);
  }
#endif
#if defined(BRIMHOLT_VST3_BUNDLE_PATH)
  if (d.vst3_instance()) {
    EXPECT_TRUE(d.vst3_instance()->handler().saw_restart(vst3::abi::kLatencyChanged));
  }
#endif
}

// Suppress at 0 is the input delayed by exactly one frame, bit for bit, in any blocks.
void off_is_the_input_one_frame_late(kit::Driver& d) {
  ASSERT_TRUE(d.activate(48000.0, 1000));
  const Channels in = testing::noise(2, 6000, 8, 0.7);
  const auto out = d.render(in, 1000);
  ASSERT_TRUE(out);
  const auto diff = kit::first_difference(*out, delayed(in, kLatency48k));
  EXPECT_FALSE(diff) << *diff;
}

// Engaged, then bypassed at frame 0 of a block: the output fades to the input one frame late
// in 5 ms (240 samples at 48 kHz; rounding lands the last step on the 241st).
void bypass_fades_to_the_aligned_dry(kit::Driver& d) {
  d.set({{"suppress", 1.0}});
  ASSERT_TRUE(d.activate(48000.0, 4096));
  const Channels in = testing::noise(2, 4096 + 512, 9, 0.5);
  Channels head(2), tail(2);
  for (std::size_t c = 0; c < 2; ++c) {
    head[c].assign(in[c].begin(), in[c].begin() + 4096);
    tail[c].assign(in[c].begin() + 4096, in[c].end());
  }
  const Channels want = delayed(in, kLatency48k);
  kit::Block warm(head);
  ASSERT_TRUE(d.process(warm));
  kit::Block b(tail);
  b.params.push_back({0, "bypass", 1.0});
  ASSERT_TRUE(d.process(b));
  for (std::uint32_t i = 0; i < 200; ++i) ASSERT_NE(b.main[0][i], want[0][4096 + i]) << "still fading at " << i;
  for (std::uint32_t i = 240; i < 512; ++i) ASSERT_EQ(b.main[0][i], want[0][4096 + i]) << "dry from " << i;
}

// The output does not depend on how the host cuts the blocks.
void block_sizes_do_not_matter(kit::Driver& d) {
  d.set({{"suppress", 0.8}, {"mask_attack", 0.5}, {"mask_release", 400.0}});
  const Channels in = testing::noise(2, 9000, 10, 0.3);
  std::optional<Channels> first;
  for (const std::uint32_t size : {513u, 1u, 7u, 64u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(d.activate(48000.0, 513));
    const auto out = d.render(in, size);
    ASSERT_TRUE(out);
    if (!first) {
      first = out;
      continue;
    }
    const auto diff = kit::first_difference(*out, *first);
    EXPECT_FALSE(diff) << *diff;
  }
}

const std::vector<kit::Scenario> kScenarios = {
    kit::identity_declared(kIdentity),
    kit::latency_reported(kLatency48k),
    {"LatencyFollowsTheRate", latency_follows_the_rate},
    {"OffIsTheInputOneFrameLate", off_is_the_input_one_frame_late},
    {"BypassFadesToTheAlignedDry", bypass_fades_to_the_aligned_dry},
    kit::impossible_rate_refused(3'000'000.0, false),
    kit::mono_buffer_untouched({{"suppress", 1.0}}),
    {"BlockSizesDoNotMatter", block_sizes_do_not_matter},
};

BRIMHOLT_PRODUCT_SCENARIOS(NoiseFormats, kScenarios);

}  // namespace
}  // namespace brimholt::noise
