// The distortion's editor on a real display (a private Xvfb server), rendered offscreen at its
// default size, at the smallest size it allows, at 1000 x 600 and with the Advanced window
// open, after a chord of sines has run through it with the EQ shaped, so the waveform
// overlay, the harmonics view and the meters show something. The images stay in the build
// folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "brimholt_distortion/src/lib/distortion_plugin.h"
#include "brimholt_distortion/src/ui/mod/editor_frame_hook.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::distortion {
namespace {

// A 220 Hz sine a little hotter on the left.
testing::Channels tone(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double s = std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 48000.0);
    in[0][i] = static_cast<float>(0.6 * s);
    in[1][i] = static_cast<float>(0.45 * s);
  }
  return in;
}

class DistortionEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("saturation", 0.35f);
    host_.set_param("multiband", 1.0f);
    host_.set_param("mid_enable", 0.0f);
    host_.set_param("eq", 1.0f);
    host_.set_param("eq1_gain", 4.0f);
    host_.set_param("eq3_gain", -6.0f);
    host_.render(tone(48000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  DistortionPlugin& plugin() { return host_.plugin_as<DistortionPlugin>(); }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(DistortionEditorRender, AtItsDefaultAndSmallSizes) {
  EXPECT_EQ(editor_->minimum_size(), gui::kMinimumEditorSize);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "distortion-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "distortion-editor-1200x700.png"},
           testing::EditorRender{1000, 600, "distortion-editor-1000x600.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

TEST_F(DistortionEditorRender, WithTheAdvancedWindowOpen) {
  DistortionViewState view;
  view.advanced_open = true;
  view.show_residual = true;
  const std::unique_ptr<plugin::Editor> editor = create_distortion_editor(plugin().shared(), std::move(view));
  testing::render_editor(*editor, host_.instance(), BRIMHOLT_TEST_ARTIFACTS,
                         testing::EditorRender{1600, 900, "distortion-editor-advanced-1600x900.png"});
}

}  // namespace
}  // namespace brimholt::distortion
