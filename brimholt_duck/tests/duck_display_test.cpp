// The duck's editor on a real display (a private Xvfb server), rendered offscreen at its
// default size, at the smallest size it allows, at 1000 x 600, and with the signal window open,
// alone and with its detector lanes, in sidechain mode. Each image is kept in the build folder for
// review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "brimholt_duck/src/lib/duck_plugin.h"
#include "brimholt_duck/src/ui/duck_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/editor_render.h"
#include "framework/testing/offline_host.h"

namespace brimholt::duck {
namespace {

// A kick-like main input every half second and a hit on the aux input a little before each:
// the sidechain trigger ducks every kick, so the lanes show the curve.
testing::Channels kicks(std::size_t frames, bool aux) {
  testing::Channels out(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>((i + (aux ? 600 : 0)) % 24000) / 48000.0;
    const double x = (aux ? 0.8 : 0.5) * std::exp(-t * (aux ? 40.0 : 4.0)) *
                     std::sin(2.0 * 3.141592653589793 * (aux ? 60.0 : 330.0) * t);
    out[0][i] = static_cast<float>(x);
    out[1][i] = static_cast<float>(0.8 * x);
  }
  return out;
}

class DuckEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("mode", 1);
    host_.set_param("node3", 0.9f);
    host_.render(kicks(5 * 24000 + 1500, false), 512, {}, {}, {kicks(5 * 24000 + 1500, true)});
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(DuckEditorRender, WholeEditorAtItsDefaultAndSmallSizesAndWithTheSignalWindow) {
  const auto signal = [](gui::Context& ctx) { ctx.memory().insert(signal_window_open_id(), true); };
  const auto lanes = [signal](gui::Context& ctx) {
    signal(ctx);
    ctx.memory().insert(gui::Id(std::string(kSignalWindowTitle)).with("signal-detail-window"), true);
  };
  for (const testing::EditorRender& r : {
           testing::EditorRender{1600, 900, "duck-editor-1600x900.png"},
           testing::EditorRender{1200, 700, "duck-editor-1200x700.png"},
           testing::EditorRender{1000, 600, "duck-editor-1000x600.png"},
           testing::EditorRender{1600, 900, "duck-editor-signal-window-1600x900.png", signal},
           testing::EditorRender{1600, 900, "duck-editor-signal-window-and-lanes-1600x900.png", lanes},
       }) {
    SCOPED_TRACE(r.file);
    testing::render_editor(*editor_, host_.instance(), BRIMHOLT_TEST_ARTIFACTS, r);
  }
}

}  // namespace
}  // namespace brimholt::duck
