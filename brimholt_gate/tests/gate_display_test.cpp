// The gate's editor rendered offscreen on a real display (a private Xvfb server) at its
// default size, at the smallest size it allows and with the signal-detail window open. Each
// image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/src/ui/gate_editor.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::gate {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

// Drum-like hits with a quiet floor between them: the gate opens on each hit and closes on
// the floor, so the lanes show both.
testing::Channels hits(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  std::uint32_t s = 1;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 12000) / 48000.0;
    s = s * 1664525u + 1013904223u;
    const double floor = 0.002 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
    const double hit = 0.6 * std::exp(-t * 30.0) * std::sin(2.0 * 3.141592653589793 * 110.0 * t);
    in[0][i] = static_cast<float>(hit + floor);
    in[1][i] = static_cast<float>(0.8 * hit - floor);
  }
  return in;
}

class GateEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("threshold", -30);
    host_.set_param("hold", 10);
    host_.set_param("release", 60);
    host_.render(hits(8 * 12000 + 1500), 512);  // ends 1500 samples into a hit
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  PngImage render(float width, float height, bool detail_open, const std::string& name) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    if (detail_open) runtime->context().memory().insert(signal_detail_open_id(), true);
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

TEST_F(GateEditorRender, WholeEditorAtItsDefaultAndASmallSizeAndWithTheDetailWindow) {
  struct Case {
    float width;
    float height;
    bool detail;
    const char* name;
  };
  // 1200 x 700 is the smallest the editor allows.
  for (const Case& c :
       {Case{1600, 900, false, "gate-editor-1600x900.png"}, Case{1200, 700, false, "gate-editor-1200x700.png"},
        Case{1600, 900, true, "gate-editor-signal-detail-1600x900.png"}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.detail, c.name);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}




}  // namespace
}  // namespace brimholt::gate
