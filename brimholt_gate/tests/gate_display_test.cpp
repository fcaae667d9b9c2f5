// The gate's editor rendered offscreen on a real display (a private Xvfb server) at its
// default size, at the smallest size it allows and with the signal-detail window open. Each
// image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/src/ui/gate_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::gate {
namespace {

// Drum-like hits with a quiet floor between them: the gate opens on each hit and closes on
// the floor, so the lanes show both.
testing::Channels hits(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  std::uint32_t s = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 12000) / 48000.0;
    s = s * 1664525u + 1013904223u;
    const double floor = 0.002 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
    const double hit = 0.6 * std::exp(-t * 30.0) * std::sin(2.0 * 3.141592653589793 * 110.0 * t);
    in[0][i] = static_cast<float>(hit + floor);
    in[1][i] = static_cast<float>(0.8 * hit - floor);
  }
  return in;
}

class GateEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("threshold", -30);
    host_.set_param("hold", 10);
    host_.set_param("release", 60);
    host_.render(hits(8 * 12000 + 1500), 512);  // ends 1500 samples into a hit
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(GateEditorRender, WholeEditorAtItsDefaultAndASmallSizeAndWithTheDetailWindow) {
  const auto open = [](gui::Context& ctx) { ctx.memory().insert(signal_detail_open_id(), true); };
  // 1200 x 700 is the smallest the editor allows.
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "gate-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "gate-editor-1200x700.png"},
           testing::EditorRender{1600, 900, "gate-editor-signal-detail-1600x900.png", open},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::gate
