// TunePlugin::process allocates and locks nothing, whatever the settings and buffers: the
// real-time probe linked into this test program counts while the plug-in instance runs blocks
// of every size with automation that starts and stops the shifters, the formant transforms,
// the key analysis and the crossfades, and with mono and empty buffers.
#include <gtest/gtest.h>

#include <vector>

#include "brim_tune/src/lib/tune_plugin.h"
#include "brim_tune/tests/tune_signals.h"
#include "framework/plugin/instance.h"
#include "framework/testing/torture/expect_realtime.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::tune {
namespace {

using testing::RealtimeProbe;

TEST(TunePluginProcess, AllocatesNothing) {
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  plugin::PluginInstance instance(plugin::product_description());
  ASSERT_TRUE(instance.initialize(plugin::AudioLayout{}, {48000.0f, 8192}));
  instance.reset();
  const auto id = [&](const char* name) { return static_cast<std::uint32_t>(*instance.params().index_of_id(name)); };

  std::vector<float> left = test::sine(8192, 210.0f, 48000.0f);
  std::vector<float> right = test::noise(8192, 1, 0.05f);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] += right[i];
  float* channels[2] = {left.data(), right.data()};
  const plugin::Transport transport{};
  const std::uint32_t sizes[] = {0, 1, 7, 64, 255, 256, 513, 4096, 8192};
  const char* moving[] = {"transpose", "formant", "scale_detect", "bypass", "delta", "mod_formant_amt", "lookahead"};
  const float values[] = {1.0f, 0.8f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f};

  std::vector<std::vector<plugin::ParamChange>> changes(300);
  changes[0].push_back({0, id("use_scale"), 1.0f, true});
  changes[0].push_back({0, id("chromatic"), 0.0f, true});
  for (std::size_t block = 1; block < changes.size(); ++block) {
    const std::uint32_t n = sizes[block % 9];
    if (n <= 2) continue;
    const std::size_t p = block % 7;
    changes[block].push_back({n / 2, id(moving[p]), block % 2 ? values[p] : 0.0f, true});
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
}  // namespace brimholt::tune
