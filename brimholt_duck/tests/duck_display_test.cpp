// The duck's editor on a real display (a private Xvfb server), rendered offscreen at its
// default size, at the smallest size it allows, at 1000 x 600, and with the signal window open,
// alone and with its detector lanes, in sidechain mode. Each image is kept in the build folder for
// review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_duck/src/lib/duck_plugin.h"
#include "brimholt_duck/src/ui/duck_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::duck {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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

  PngImage render(float width, float height, bool signal_open, bool detail_open, const std::string& name) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    if (signal_open) runtime->context().memory().insert(signal_window_open_id(), true);
    // The detail view's own window inside the signal window: its id is the signal window's.
    if (detail_open)
      runtime->context().memory().insert(gui::Id(std::string(kSignalWindowTitle)).with("signal-detail-window"), true);
    gui::FrameInput input;
    input.width = width;
    input.height = height;
    const std::string path = artifact(name);
    std::filesystem::remove(path);
    std::string error;
    EXPECT_TRUE(window::render_to_png(*runtime, input, 4, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    return PngImage::load(path);
  }

  testing::OfflineHost host_{plugin::product_description()};
  std::shared_ptr<plugin::InstanceGuiContext> context_ = std::make_shared<plugin::InstanceGuiContext>(host_.instance());
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(DuckEditorRender, WholeEditorAtItsDefaultAndSmallSizesAndWithTheSignalWindow) {
  struct Case {
    float width;
    float height;
    bool signal;
    bool detail;
    const char* name;
  };
  // 1200 x 700 is the smallest the editor allows; 1000 x 600 shows how it scrolls below that.
  for (const Case& c : {Case{1600, 900, false, false, "duck-editor-1600x900.png"},
                        Case{1200, 700, false, false, "duck-editor-1200x700.png"},
                        Case{1000, 600, false, false, "duck-editor-1000x600.png"},
                        Case{1600, 900, true, false, "duck-editor-signal-window-1600x900.png"},
                        Case{1600, 900, true, true, "duck-editor-signal-window-and-lanes-1600x900.png"}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.signal, c.detail, c.name);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

}  // namespace
}  // namespace brimholt::duck
