// DistortionPlugin::process allocates and locks nothing, whatever the settings and
// buffers: the real-time probe linked into this test program counts while the plug-in
// instance runs blocks of every size with
// automation of every switch and smoothed value, bypass and delta, mono, channel-less
// and empty buffers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "framework/plugin/instance.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::distortion {
namespace {

using testing::RealtimeProbe;

TEST(DistortionPluginProcess, AllocatesNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  plugin::PluginInstance instance(plugin::product_description());
  ASSERT_TRUE(instance.initialize(plugin::AudioLayout{}, {48000.0f, 8192}));
  instance.reset();
  const auto id = [&](const char* name) { return static_cast<std::uint32_t>(*instance.params().index_of_id(name)); };

  std::mt19937 rng(11);
  std::vector<float> left(8192), right(8192);
  std::uniform_real_distribution<float> u(-0.8f, 0.8f);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = u(rng);
    right[i] = u(rng);
  }
  float* channels[2] = {left.data(), right.data()};
  const plugin::Transport transport{};
  const std::uint32_t sizes[] = {0, 1, 7, 64, 255, 256, 513, 4096, 8192};
  // Every kind of change: model and character glides, the band and EQ switches, smoothed
  // values (trim, band drive, EQ node gain and frequency, crossover), bypass and delta.
  const char* moving[] = {"model",    "character", "multiband",  "mid_enable",    "eq",     "eq2_gain",
                          "eq3_freq", "input",     "high_drive", "crossover_low", "bypass", "delta"};
  const float values[] = {2.0f, 3.0f, 1.0f, 1.0f, 1.0f, 9.0f, 6000.0f, 12.0f, 12.0f, 900.0f, 1.0f, 1.0f};
  constexpr std::size_t kMoving = std::size(moving);

  std::vector<std::vector<plugin::ParamChange>> changes(300);
  changes[0].push_back({0, id("eq1_gain"), 6.0f, true});
  for (std::size_t block = 1; block < changes.size(); ++block) {
    const std::uint32_t n = sizes[block % 9];
    if (n <= 2) continue;
    const std::size_t p = block % kMoving;
    changes[block].push_back({n / 2, id(moving[p]), (block / kMoving) % 2 ? values[p] : 0.5f * values[p], true});
  }

  RealtimeProbe::reset();
  RealtimeProbe::arm();
  for (std::size_t block = 0; block < changes.size(); ++block) {
    plugin::AudioBuffer buffer(channels, block % 17 == 5 ? 1u : (block % 23 == 7 ? 0u : 2u), sizes[block % 9]);
    (void)instance.process(buffer, {}, transport, changes[block], {});
  }
  RealtimeProbe::disarm();
  testing::expect_no_heap_or_lock_calls();
}

}  // namespace
}  // namespace brimholt::distortion
