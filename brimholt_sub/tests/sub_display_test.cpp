// The sub product's editor on a real display (a private Xvfb server), rendered offscreen at
// its default size, at the smallest size it allows, at 1000 x 600 and with the Sub signal
// window open, after a bass line has run through it so the spectrum and the lanes show
// something. Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_sub/src/lib/sub_editor.h"
#include "brimholt_sub/src/lib/sub_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::sub {
namespace {

// A 55 Hz bass note with its octave, decaying and repeating, on both channels.
testing::Channels bass_line(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 24000) / 48000.0;
    const double note =
        0.6 * std::exp(-t * 3.0) *
        (std::sin(2.0 * 3.141592653589793 * 55.0 * t) + 0.3 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
    in[0][i] = static_cast<float>(note);
    in[1][i] = static_cast<float>(0.9 * note);
  }
  return in;
}

class SubEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("drive", 0.7f);
    host_.set_param("wet", 0.8f);
    host_.render(bass_line(3 * 24000 + 6000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(SubEditorRender, WholeEditorAtItsDefaultAndSmallSizesAndWithTheSignalWindow) {
  EXPECT_EQ(editor_->minimum_size(), kMinimumEditorSize);
  const auto signal_window = [](gui::Context& ctx) { ctx.memory().insert(sub_signal_window_id(), true); };
  // 1340 x 700 is the smallest the editor allows; at 1000 x 600 the extraction row is cut at
  // its section's edge.
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "sub-editor-1600x900.png"},
           testing::EditorRender{1340, 700, "sub-editor-1340x700.png"},
           testing::EditorRender{1000, 600, "sub-editor-1000x600.png"},
           testing::EditorRender{1600, 900, "sub-editor-signal-window-1600x900.png", signal_window},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::sub
