// The tuner's editor rendered offscreen on a real display (a private Xvfb server) with an A
// playing, at its default size and at the smallest size it allows, and with nothing played.
// The images stay in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_tuner/src/lib/tuner_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::tuner {
namespace {

// An A a few cents sharp, with a weaker octave above.
void play_a(testing::OfflineHost& host) {
  testing::Channels in(2, std::vector<float>(48000));
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    const double s =
        0.4 * std::sin(2.0 * std::numbers::pi * 441.5 * t) + 0.1 * std::sin(2.0 * std::numbers::pi * 883.0 * t);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(0.7 * s);
  }
  host.render(in, 512);
}

TEST(TunerEditorRender, WholeEditorAtItsDefaultAndSmallestSizes) {
  for (const bool play : {true, false}) {
    testing::OfflineHost host(plugin::product_description());
    ASSERT_TRUE(host.activate(48000.0f, 512));
    if (play) play_a(host);
    auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor, nullptr);
    const std::vector<testing::EditorRender> renders =
        play ? std::vector<testing::EditorRender>{{1600, 900, "tuner-editor-1600x900.png"},
                                                  {1200, 700, "tuner-editor-1200x700.png"}}
             : std::vector<testing::EditorRender>{{1600, 900, "tuner-editor-silent-1600x900.png"}};
    for (const testing::EditorRender& r : renders) {
      SCOPED_TRACE(r.file);
      testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
    }
  }
}

}  // namespace
}  // namespace brimholt::tuner
