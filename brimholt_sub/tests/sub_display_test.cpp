// The sub product's editor on a real display (a private Xvfb server), rendered offscreen at
// its default size, at the smallest size it allows, at 1000 x 600 and with the Sub signal
// window open, after a bass line has run through it so the spectrum and the lanes show
// something. Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_sub/src/lib/sub_editor.h"
#include "brimholt_sub/src/lib/sub_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::sub {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

// A 55 Hz bass note with its octave, decaying and repeating, on both channels.
testing::Channels bass_line(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 24000) / 48000.0;
    const double note =
        0.6 * std::exp(-t * 3.0) *
        (std::sin(2.0 * 3.141592653589793 * 55.0 * t) + 0.3 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
    in[0][i] = static_cast<float>(note);
    in[1][i] = static_cast<float>(0.9 * note);
  }
  return in;
}

class SubEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("drive", 0.7f);
    host_.set_param("wet", 0.8f);
    host_.render(bass_line(3 * 24000 + 6000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  PngImage render(float width, float height, bool window_open, const std::string& name) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    if (window_open) runtime->context().memory().insert(sub_signal_window_id(), true);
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

TEST_F(SubEditorRender, WholeEditorAtItsDefaultAndSmallSizesAndWithTheSignalWindow) {
  struct Case {
    float width;
    float height;
    bool window;
    const char* name;
  };
  // 1340 x 700 is the smallest the editor allows; at 1000 x 600 the extraction row is cut at
  // its section's edge.
  for (const Case& c :
       {Case{1600, 900, false, "sub-editor-1600x900.png"}, Case{1340, 700, false, "sub-editor-1340x700.png"},
        Case{1000, 600, false, "sub-editor-1000x600.png"},
        Case{1600, 900, true, "sub-editor-signal-window-1600x900.png"}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.window, c.name);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
  ASSERT_NE(gui_editor, nullptr);
  EXPECT_EQ(gui_editor->minimum_size(), kMinimumEditorSize);
}

}  // namespace
}  // namespace brimholt::sub
