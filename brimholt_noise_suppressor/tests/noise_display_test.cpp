// The noise suppressor's editor rendered offscreen on a real display (a private Xvfb
// server), at its default size and at small sizes, with hissy, humming material playing
// through it at full Suppress so the traces and the reduction show. The images stay in the
// build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_noise_suppressor/src/lib/noise_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::noise {
namespace {

// Three seconds of a plucked tone over steady hiss and a little 50 Hz hum.
void play_noisy_tone(testing::OfflineHost& host) {
  constexpr std::size_t kFrames = 3 * 48000;
  testing::Channels in = testing::noise(2, kFrames, 21, 0.03);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const double pluck = std::exp(-3.0 * std::fmod(t, 1.0)) * 0.4 * std::sin(2.0 * std::numbers::pi * 330.0 * t);
    const double hum = 0.004 * std::sin(2.0 * std::numbers::pi * 50.0 * t);
    in[0][i] += static_cast<float>(pluck + hum);
    in[1][i] += static_cast<float>(0.8 * pluck + hum);
  }
  host.set_param("suppress", 1.0f);
  host.render(in, 512);
}

TEST(NoiseEditorRender, WholeEditorAtItsDefaultAndSmallSizes) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  play_noisy_tone(host);
  ASSERT_LT(host.plugin_as<NoiseSuppressorPlugin>().gain_reduction()->db.load(), 0.0f);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "noise-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "noise-editor-1200x700.png"},
           testing::EditorRender{1000, 600, "noise-editor-1000x600.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::noise
