// The tuner's editor rendered offscreen on a real display (a private Xvfb server) with an A
// playing, at its default size and at the smallest size it allows, and with nothing played.
// The images stay in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_tuner/src/lib/tuner_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::tuner {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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
  struct Case {
    float width, height;
    bool play;
    const char* name;
  };
  for (const Case c :
       {Case{1600, 900, true, "tuner-editor-1600x900.png"}, Case{1200, 700, true, "tuner-editor-1200x700.png"},
        Case{1600, 900, false, "tuner-editor-silent-1600x900.png"}}) {
    SCOPED_TRACE(c.name);
    testing::OfflineHost host(plugin::product_description());
    ASSERT_TRUE(host.activate(48000.0f, 512));
    if (c.play) play_a(host);
    auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor.get());
    ASSERT_NE(gui_editor, nullptr);
    const auto context = std::make_shared<plugin::InstanceGuiContext>(host.instance());
    auto runtime = gui_editor->create_runtime(context, std::make_shared<plugin::KeyboardPolicySlot>());
    gui::FrameInput input;
    input.width = c.width;
    input.height = c.height;
    const std::string path = artifact(c.name);
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(window::render_to_png(*runtime, input, 4, path, &error)) << error;
    std::cout << "rendered " << path << "\n";
    const PngImage image = PngImage::load(path);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

}  // namespace
}  // namespace brimholt::tuner
