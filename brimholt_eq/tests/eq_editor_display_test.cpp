// The equaliser's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size and at a small one, with and without its drawer windows. Each image is
// kept in the build folder for review; the windows of the standalone program and the plug-ins
// are the editor-windows test every product gets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

// ---- the editor of an instance with bands, audio and a selection

testing::Channels tones(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    double s = 0.0;
    for (const double f : {55.0, 180.0, 700.0, 2500.0, 9000.0}) s += 0.05 * std::sin(2.0 * 3.141592653589793 * f * t);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(0.7 * s);
  }
  return in;
}

class EqEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("active_bands_count", 3);
    host_.set_param("b1_type", 0);  // low cut, 24 dB/oct at 80 Hz
    host_.set_param("b1_freq", 80);
    host_.set_param("b1_slope", 1);
    host_.set_param("b1_enable", 1);
    host_.set_param("b2_type", 2);  // bell +5 dB at 900 Hz, dynamic
    host_.set_param("b2_freq", 900);
    host_.set_param("b2_gain", 5);
    host_.set_param("b2_enable", 1);
    host_.set_param("b2_dynamic", 1);
    host_.set_param("b3_type", 3);  // high shelf -3 dB at 6 kHz
    host_.set_param("b3_freq", 6000);
    host_.set_param("b3_gain", -3);
    host_.set_param("b3_enable", 1);
    host_.render(tones(4 * 48000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // Renders the editor with band 2 selected and, when asked, one drawer window open.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(EqEditorRender, WholeEditorAtItsSmallestDefaultAndLargestSizes) {
  const float min_w = static_cast<float>(gui::kMinimumEditorSize.width);
  const float min_h = static_cast<float>(gui::kMinimumEditorSize.height);
  // The selected band slot and, when named, one drawer window open.
  const auto band = [](std::size_t slot, std::string_view drawer) {
    return [slot, drawer](gui::Context& ctx) {
      store_selected_bands(ctx, {slot});
      if (!drawer.empty()) ctx.memory().insert(gui::Id(drawer), true);
    };
  };
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "eq-editor-1600x900.png", band(1, "")},
           testing::EditorRender{min_w, min_h, "eq-editor-smallest.png", band(1, "")},
           testing::EditorRender{2560, 1440, "eq-editor-2560x1440.png", band(1, "")},
           testing::EditorRender{min_w, min_h, "eq-editor-histogram-smallest.png", band(1, kHistogramOpenKey)},
           testing::EditorRender{min_w, min_h, "eq-editor-waveforms-smallest.png", band(1, kWaveformsOpenKey)},
           testing::EditorRender{2560, 1440, "eq-editor-histogram-2560x1440.png", band(1, kHistogramOpenKey)},
           testing::EditorRender{1600, 900, "eq-editor-histogram-1600x900.png", band(1, kHistogramOpenKey)},
           testing::EditorRender{1600, 900, "eq-editor-waveforms-1600x900.png", band(1, kWaveformsOpenKey)},
           // The smallest width, tall enough to show the band strip and the drawers whole,
           // with the low cut selected (its header row is the longest).
           testing::EditorRender{min_w, 1000, "eq-editor-smallest-width-low-cut.png", band(0, "")},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::eq
