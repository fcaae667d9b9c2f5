// The pitch corrector's editor on a real display (a private Xvfb server), rendered offscreen
// after a steady 430 Hz tone has run through it: at its default size with every knob group
// closed and with every group open (scrolled through them too), at the smallest size it allows
// and at 1000 x 600, and with a finished scale analysis. Each image is kept in the build folder
// for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brim_tune/src/editor/advanced_monitor.h"
#include "brim_tune/src/lib/tune_plugin.h"
#include "framework/gui/editor.h"
#include "framework/gui/id.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::tune {
namespace {

testing::Channels tone(std::size_t frames, double hz) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    in[0][i] = in[1][i] =
        static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  return in;
}

TEST(TuneEditorRender, WholeEditorAtItsDefaultAndSmallSizesWithTheGroupsClosedAndOpen) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  host.set_param("mod_pitch_amt", 0.0f);
  host.render(tone(96000, 430.0), 512);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  const plugin::EditorSize minimum = editor->minimum_size();
  const auto all_open = [&host](gui::Context& ctx) {
    for (const KnobGroup& g : knob_groups(*host.plugin_as<TunePlugin>().tune_params()))
      ctx.memory().insert(gui::Id(g.title), true);
  };
  const std::string smallest = "tune-editor-" + std::to_string(minimum.width) + "x" + std::to_string(minimum.height);
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "tune-editor-1600x900.png"},
           testing::EditorRender{1600, 900, "tune-editor-groups-open-1600x900.png", all_open},
           // The advanced section scrolled down through its open groups.
           testing::EditorRender{1600, 900, "tune-editor-groups-open-scrolled-1-1600x900.png", all_open, 180.0f,
                                 gui::Vec2{1300.0f, 760.0f}},
           testing::EditorRender{1600, 900, "tune-editor-groups-open-scrolled-2-1600x900.png", all_open, 480.0f,
                                 gui::Vec2{1300.0f, 760.0f}},
           testing::EditorRender{1600, 900, "tune-editor-groups-open-scrolled-3-1600x900.png", all_open, 2000.0f,
                                 gui::Vec2{1300.0f, 760.0f}},
           testing::EditorRender{static_cast<float>(minimum.width), static_cast<float>(minimum.height),
                                 smallest + ".png"},
           testing::EditorRender{static_cast<float>(minimum.width), static_cast<float>(minimum.height),
                                 smallest + "-groups-open.png", all_open},
           testing::EditorRender{1000, 600, "tune-editor-1000x600.png"},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
  // A finished analysis: the result line with its adopt button, the detected notes lit.
  host.set_param("scale_detect", 1.0f);
  host.plugin_as<TunePlugin>().scale_result()->store(ScaleResult::encode({9, 1}));
  testing::render_editor(*editor, host.instance(), BRIMHOLT_TEST_ARTIFACTS,
                         testing::EditorRender{1600, 900, "tune-editor-analysis-result-1600x900.png"});
}

}  // namespace
}  // namespace brimholt::tune
