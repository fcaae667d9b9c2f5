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
#include "brimholt_eq/tests/eq_render_scene.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

class EqEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(prepare_render_scene(host_));
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(EqEditorRender, WholeEditorAtItsSmallestDefaultAndLargestSizes) {
  const float min_w = static_cast<float>(gui::kMinimumEditorSize.width);
  const float min_h = static_cast<float>(gui::kMinimumEditorSize.height);
  const auto band = render_scene_selection;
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
