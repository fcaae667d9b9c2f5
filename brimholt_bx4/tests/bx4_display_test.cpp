// The bus compressor's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size, at the smallest size it allows and with the signal-history window open.
// Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "brimholt_bx4/src/ui/bx4_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::bx4 {
namespace {

// A mix bus: noise bursts over a low tone, loud enough to be compressed, quiet between.
testing::Channels program_material(std::size_t frames) {
  testing::Channels in = testing::noise(2, frames, 7, 0.5);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const double envelope = (i % 9600) < 4800 ? 1.0 : 0.15;
    const double tone = 0.3 * std::sin(2.0 * 3.141592653589793 * 90.0 * t);
    in[0][i] = static_cast<float>(envelope * (static_cast<double>(in[0][i]) + tone));
    in[1][i] = static_cast<float>(envelope * (0.7 * static_cast<double>(in[1][i]) + tone));
  }
  return in;
}

class Bx4EditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("threshold", -18);
    host_.set_param("ratio", 6);
    host_.set_param("makeup", 4);
    host_.render(program_material(48000 + 2000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(Bx4EditorRender, WholeEditorAtItsDefaultAndASmallSizeAndWithTheHistoryWindow) {
  const auto open = [](gui::Context& ctx) { ctx.memory().insert(history_window_open_id(), true); };
  // 1200 x 700 is the smallest the editor allows.
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "bx4-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "bx4-editor-1200x700.png"},
           testing::EditorRender{1600, 900, "bx4-history-window-1600x900.png", open},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::bx4
