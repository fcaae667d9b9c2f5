// The transient shaper's editor on a real display (a private Xvfb server), rendered
// offscreen after a second of drum-like audio in the waveform monitor: at its default size,
// at the smallest it allows (also scrolled down), at 1000 x 600 and at a large size. The
// images are kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_whack/src/lib/whack_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::whack {
namespace {

// Hits every 250 ms: a sharp front on a decaying 180 Hz body.
testing::Channels hits(std::size_t frames) {
  testing::Channels x(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i % 12000) / 48000.0f;
    const float v = 0.7f * std::exp(-t * 18.0f) * std::sin(6.2831853f * 180.0f * t);
    x[0][i] = v;
    x[1][i] = 0.8f * v;
  }
  return x;
}

class WhackEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("attack", 0.8f);
    host_.set_param("sustain", -0.5f);
    host_.set_param("guard", 2.0f);
    host_.set_param("mix", 1.2f);
    // Ends 25 ms after a hit, so the monitor's window shows the front and the body.
    host_.render(hits(48000 + 1200), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // `scroll`: points of wheel movement down over the editor (the small size scrolls to its
  // lower sections).
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(WhackEditorRender, WholeEditorAtItsDefaultAndSmallSizes) {
  const float min_w = static_cast<float>(editor_->minimum_size().width);
  const float min_h = static_cast<float>(editor_->minimum_size().height);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "whack-editor-1600x900.png"},
           testing::EditorRender{min_w, min_h, "whack-editor-smallest.png"},
           testing::EditorRender{min_w, min_h, "whack-editor-smallest-scrolled.png", {}, 1000.0f},
           testing::EditorRender{1000, 600, "whack-editor-1000x600.png"},
           testing::EditorRender{2560, 1440, "whack-editor-2560x1440.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::whack
