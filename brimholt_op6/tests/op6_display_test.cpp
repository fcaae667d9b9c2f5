// The optical leveller's editor on a real display (a private Xvfb server), rendered offscreen
// at its default size and at the smallest size it allows, after a second of levelled program
// material. Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_op6/src/lib/op6_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::op6 {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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

  PngImage render(float width, float height, const std::string& name) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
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

TEST_F(Op6EditorRender, WholeEditorAtItsDefaultAndItsSmallestSize) {
  struct Case {
    float width;
    float height;
    const char* name;
  };
  // 1200 x 700 is the smallest the editor allows.
  for (const Case& c : {Case{1600, 900, "op6-editor-1600x900.png"}, Case{1200, 700, "op6-editor-1200x700.png"}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.name);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

}  // namespace
}  // namespace brimholt::op6
