// The detailed compressor's editor on a real display (a private Xvfb server), rendered
// offscreen at its default size and at the smallest size it allows after a second of
// compressed hits. The images stay in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_lm7/src/lib/lm7_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::lm7 {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor.get());
  ASSERT_NE(gui_editor, nullptr);
  auto context = std::make_shared<plugin::InstanceGuiContext>(host.instance());

  struct Case {
    float width;
    float height;
    const char* name;
  };
  // 1200 x 700 is the smallest the editor allows.
  for (const Case& c : {Case{1600, 900, "lm7-editor-1600x900.png"}, Case{1200, 700, "lm7-editor-1200x700.png"}}) {
    SCOPED_TRACE(c.name);
    auto runtime = gui_editor->create_runtime(context, std::make_shared<plugin::KeyboardPolicySlot>());
    gui::FrameInput input;
    input.width = c.width;
    input.height = c.height;
    const std::string path = artifact(c.name);
    std::filesystem::remove(path);
    std::string error;
    EXPECT_TRUE(window::render_to_png(*runtime, input, 4, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    const PngImage image = PngImage::load(path);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

}  // namespace
}  // namespace brimholt::lm7
