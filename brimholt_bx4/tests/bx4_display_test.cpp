// The bus compressor's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size, at the smallest size it allows and with the signal-history window open.
// Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_bx4/src/lib/bx4_plugin.h"
#include "brimholt_bx4/src/ui/bx4_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::bx4 {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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

  PngImage render(float width, float height, bool history_open, const std::string& name) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    if (history_open) runtime->context().memory().insert(history_window_open_id(), true);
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

TEST_F(Bx4EditorRender, WholeEditorAtItsDefaultAndASmallSizeAndWithTheHistoryWindow) {
  struct Case {
    float width;
    float height;
    bool detail;
    const char* name;
  };
  // 1200 x 700 is the smallest the editor allows.
  for (const Case& c :
       {Case{1600, 900, false, "bx4-editor-1600x900.png"}, Case{1200, 700, false, "bx4-editor-1200x700.png"},
        Case{1600, 900, true, "bx4-history-window-1600x900.png"}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.detail, c.name);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}



}  // namespace
}  // namespace brimholt::bx4
