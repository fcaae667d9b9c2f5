// The echo's editor on a real display (a private Xvfb server), rendered offscreen at its
// default size, at the smallest it allows (also scrolled down to its lower areas) and with the
// advanced drawer open, after a second of audio through the delay (the images are kept in the
// build folder for review).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "brimholt_echo/src/lib/echo_plugin.h"
#include "brimholt_echo/src/ui/echo_panel.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::echo {
namespace {

class EchoEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("mix", 0.5f);
    host_.set_param("feedback", 0.6f);
    host_.set_param("delay_start", 0.3f);
    host_.set_param("time", 120.0f);
    host_.render(testing::sine(2, 48000, 220.0, 48000.0, 0.5), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // `scroll`: points of wheel movement down over the editor.
  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(EchoEditorRender, DefaultSmallestAndWithTheDrawerOpen) {
  const float min_w = static_cast<float>(editor_->minimum_size().width);
  const float min_h = static_cast<float>(editor_->minimum_size().height);
  const auto drawer = [](gui::Context& ctx) { ctx.memory().insert(advanced_open_id(), true); };
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "echo-editor-1600x900.png"},
           testing::EditorRender{min_w, min_h, "echo-editor-smallest.png"},
           testing::EditorRender{min_w, min_h, "echo-editor-smallest-scrolled.png", {}, 1000.0f},
           testing::EditorRender{1600, 900, "echo-editor-drawer-1600x900.png", drawer},
           testing::EditorRender{min_w, min_h, "echo-editor-drawer-smallest.png", drawer},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::echo
