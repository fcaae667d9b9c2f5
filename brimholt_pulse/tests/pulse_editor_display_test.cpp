// The tremolo's editor rendered offscreen on a real display (a private Xvfb server) at its
// default size, at the smallest it allows (also scrolled down) and at a large one, with a
// second of audio in the waveform monitor. The images are kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "brimholt_pulse/src/lib/pulse_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::pulse {
namespace {

class PulseEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("depth", 0.8f);
    host_.set_param("rate", 6.0f);
    host_.set_param("stereo_phase", 90.0f);
    host_.set_param("shape", 1.0f);
    host_.render(testing::sine(2, 48000, 220.0, 48000.0, 0.5), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // `scroll`: points of wheel movement down over the editor (the small size scrolls to its
  // lower sections).
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(PulseEditorRender, WholeEditorAtItsDefaultAndASmallSize) {
  const float min_w = static_cast<float>(editor_->minimum_size().width);
  const float min_h = static_cast<float>(editor_->minimum_size().height);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "pulse-editor-1600x900.png"},
           testing::EditorRender{min_w, min_h, "pulse-editor-smallest.png"},
           testing::EditorRender{min_w, min_h, "pulse-editor-smallest-scrolled.png", {}, 1000.0f},
           testing::EditorRender{2560, 1440, "pulse-editor-2560x1440.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::pulse
