// The optical leveller's editor on a real display (a private Xvfb server), rendered offscreen
// at its default size and at the smallest size it allows, after a second of levelled program
// material. Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::op6 {
namespace {

// A vocal-like line: noise phrases over a low tone, loud enough to be levelled, quiet between.
testing::Channels program_material(std::size_t frames) {
  testing::Channels in = testing::noise(2, frames, 7, 0.5);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const double envelope = (i % 9600) < 4800 ? 1.0 : 0.15;
    const double tone = 0.3 * std::sin(2.0 * 3.141592653589793 * 120.0 * t);
    in[0][i] = static_cast<float>(envelope * (static_cast<double>(in[0][i]) + tone));
    in[1][i] = static_cast<float>(envelope * (0.7 * static_cast<double>(in[1][i]) + tone));
  }
  return in;
}

class Op6EditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("peak_reduction", 0.6f);
    host_.set_param("makeup_gain", 6);
    host_.set_param("saturation", 0.3f);
    host_.render(program_material(48000 + 2000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(Op6EditorRender, WholeEditorAtItsDefaultAndItsSmallestSize) {
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "op6-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "op6-editor-1200x700.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::op6
