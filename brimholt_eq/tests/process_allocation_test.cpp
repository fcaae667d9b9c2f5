// EqPlugin::process allocates and locks nothing, whatever the settings and buffers: the
// real-time probe linked into this test program counts while the plug-in instance runs
// blocks of every size with automation, dynamics, solo, bypass and delta, mono and empty
// buffers.
#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "framework/plugin/instance.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::eq {
namespace {

using testing::RealtimeProbe;

TEST(EqPluginProcess, AllocatesNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  plugin::PluginInstance instance(plugin::product_description());
  ASSERT_TRUE(instance.initialize(plugin::AudioLayout{}, {48000.0f, 8192}));
  instance.reset();
  const auto id = [&](const char* name) { return static_cast<std::uint32_t>(*instance.params().index_of_id(name)); };
  std::vector<plugin::ParamChange> setup;
  for (const char* p : {"b1_enable", "b2_enable", "b3_enable", "b4_enable", "b5_enable", "b8_enable", "b3_dynamic",
                        "b4_dynamic", "b2_dynamic"})
    setup.push_back({0, id(p), 1.0f, true});
  setup.push_back({0, id("active_bands_count"), 12.0f, true});
  setup.push_back({0, id("b1_slope"), 2.0f, true});
  setup.push_back({0, id("b8_slope"), 2.0f, true});
  setup.push_back({0, id("b3_threshold"), -50.0f, true});

  std::mt19937 rng(11);
  std::vector<float> left(8192), right(8192);
  std::uniform_real_distribution<float> u(-0.7f, 0.7f);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = u(rng);
    right[i] = u(rng);
  }
  float* channels[2] = {left.data(), right.data()};
  const plugin::Transport transport{};
  const std::uint32_t sizes[] = {0, 1, 7, 64, 511, 512, 513, 4096, 8192};
  const char* moving[] = {"b3_freq", "b2_gain", "b4_q",     "output",   "b5_solo",
                          "bypass",  "delta",   "b1_slope", "b5_enable"};

  // Every block's parameter changes, built before counting starts.
  std::vector<std::vector<plugin::ParamChange>> changes(300);
  changes[0] = setup;
  for (std::size_t block = 0; block < changes.size(); ++block) {
    const std::uint32_t n = sizes[block % 9];
    if (n <= 2) continue;
    const char* p = moving[block % 9];
    const float v = std::string_view(p).ends_with("freq") ? 200.0f + 50.0f * static_cast<float>(block % 40)
                                                          : static_cast<float>(block % 2);
    changes[block].push_back({n / 2, id(p), v, true});
  }

  RealtimeProbe::reset();
  RealtimeProbe::arm();
  for (std::size_t block = 0; block < changes.size(); ++block) {
    plugin::AudioBuffer buffer(channels, block % 17 == 5 ? 1u : 2u, sizes[block % 9]);
    (void)instance.process(buffer, {}, transport, changes[block], {});
  }
  RealtimeProbe::disarm();
  testing::expect_no_heap_or_lock_calls();
}

}  // namespace
}  // namespace brimholt::eq
