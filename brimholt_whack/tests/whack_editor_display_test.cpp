// The transient shaper's editor on a real display (a private Xvfb server), rendered
// offscreen after a second of drum-like audio in the waveform monitor: at its default size,
// at the smallest it allows (also scrolled down), at 1000 x 600 and at a large size. The
// images are kept in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_whack/src/lib/whack_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::whack {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

// Hits every 250 ms: a sharp front on a decaying 180 Hz body.
testing::Channels hits(std::size_t frames) {
  testing::Channels x(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i % 12000) / 48000.0f;
    const float v = 0.7f * std::exp(-t * 18.0f) * std::sin(6.2831853f * 180.0f * t);
    x[0][i] = v;
    x[1][i] = 0.8f * v;
  }
  return x;
}

class WhackEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("attack", 0.8f);
    host_.set_param("sustain", -0.5f);
    host_.set_param("guard", 2.0f);
    host_.set_param("mix", 1.2f);
    // Ends 25 ms after a hit, so the monitor's window shows the front and the body.
    host_.render(hits(48000 + 1200), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // `scroll`: points of wheel movement down over the editor (the small size scrolls to its
  // lower sections).
  PngImage render(float width, float height, const std::string& name, float scroll = 0.0f) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    gui::FrameInput input;
    input.width = width;
    input.height = height;
    if (scroll != 0.0f) {
      // Two frames first, so the scroll area knows how far it can scroll.
      gui::FrameInput warm = input;
      warm.events.push_back(gui::InputEvent::pointer_moved(width / 2.0f, height / 2.0f));
      runtime->run_frame(warm);
      warm.events.clear();
      warm.time += 1.0 / 60.0;
      runtime->run_frame(warm);
      input.time = warm.time + 1.0 / 60.0;
      input.events.push_back(gui::InputEvent::wheel(0.0f, -scroll));
    }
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

TEST_F(WhackEditorRender, WholeEditorAtItsDefaultAndSmallSizes) {
  struct Case {
    float width;
    float height;
    const char* name;
    float scroll;
  };
  const float min_w = static_cast<float>(editor_->minimum_size().width);
  const float min_h = static_cast<float>(editor_->minimum_size().height);
  for (const Case& c :
       {Case{1600, 900, "whack-editor-1600x900.png", 0.0f}, Case{min_w, min_h, "whack-editor-smallest.png", 0.0f},
        Case{min_w, min_h, "whack-editor-smallest-scrolled.png", 1000.0f},
        Case{1000, 600, "whack-editor-1000x600.png", 0.0f}, Case{2560, 1440, "whack-editor-2560x1440.png", 0.0f}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.name, c.scroll);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    if (c.scroll == 0.0f) {
      EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
    }
  }
}

}  // namespace
}  // namespace brimholt::whack
