// The detailed compressor's editor on a real display (a private Xvfb server), rendered
// offscreen at its default size and at the smallest size it allows after a second of
// compressed hits. The images stay in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::lm7 {
namespace {

// Four hits a second: a 70 Hz thump with a noisy attack, each decaying within 250 ms.
testing::Channels hits(std::size_t frames) {
  testing::Channels in = testing::noise(2, frames, 11, 0.3);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 12000) / 48000.0;
    const double decay = std::exp(-t * 18.0);
    const double thump = 0.8 * decay * std::sin(2.0 * 3.141592653589793 * 70.0 * t);
    for (int c = 0; c < 2; ++c) {
      in[c][i] = static_cast<float>(thump + std::exp(-t * 90.0) * static_cast<double>(in[c][i]));
    }
  }
  return in;
}

TEST(Lm7EditorRender, WholeEditorAtItsDefaultAndItsSmallestSize) {
  testing::OfflineHost host{plugin::product_description()};
  ASSERT_TRUE(host.activate(48000.0f, 512));
  host.set_param("threshold", -24);
  host.set_param("ratio", 6);
  host.set_param("lookahead", 3);
  host.set_param("makeup_auto", 1);
  host.render(hits(48000 + 2000), 512);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  // 1200 x 700 is the smallest the editor allows.
  for (const testing::EditorRender& r : {testing::EditorRender{1600, 900, "lm7-editor-1600x900.png"},
                                         testing::EditorRender{1200, 700, "lm7-editor-1200x700.png"}}) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::lm7
