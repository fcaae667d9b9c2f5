// The framework test product's editor through the window shell: it renders offscreen to
// an image that is not blank, and its window opens inside a host's X11 window at the
// editor's size and draws frames there.
#include <cmath>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/gui_harness.h"
#include "framework/testing/offline_host.h"
#include "framework/tests/test_product/test_gain.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"
#include "framework/window/tests/x11_test_host.h"

namespace brimholt::window {
namespace {

using testing::PngImage;
using testing::pump_until;
using testing::TestHost;

class TestGainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_ = host_.instance().plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr) << "the test product has no editor";
  }

  ::brimholt::testing::OfflineHost host_{plugin::product_description()};
  std::shared_ptr<plugin::InstanceGuiContext> context_ = std::make_shared<plugin::InstanceGuiContext>(host_.instance());
  std::unique_ptr<plugin::Editor> editor_;
};

TEST_F(TestGainWindowTest, EditorRendersToAnImageThatIsNotBlank) {
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
  ASSERT_NE(gui_editor, nullptr);
  for (const float scale : {1.0f, 2.0f}) {
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    const plugin::EditorSize size = editor_->size();
    gui::FrameInput input;
    input.width = static_cast<float>(size.width);
    input.height = static_cast<float>(size.height);
    input.pixels_per_point = scale;
    const std::string path = std::string(BRIMHOLT_WINDOW_TEST_ARTIFACTS) + "/test-gain-editor-" +
                             std::to_string(static_cast<int>(scale)) + "x.png";
    std::filesystem::remove(path);
    std::string error;
    ASSERT_TRUE(render_to_png(*runtime, input, 3, path, &error)) << error;
    std::cout << "rendered " << path << "\n";

    const PngImage image = PngImage::load(path);
    EXPECT_EQ(image.width, static_cast<int>(std::lround(input.width * scale)));
    EXPECT_EQ(image.height, static_cast<int>(std::lround(input.height * scale)));
    // Background, slider track and fill, button and text: many colours, not one.
    EXPECT_GE(image.distinct_colours(), 8u) << path;
  }
}

TEST_F(TestGainWindowTest, EditorWindowOpensInsideTheHostWindow) {
  TestHost host;
  ASSERT_NE(host.display(), nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
  ASSERT_TRUE(editor_->set_scale_factor(1.5f));
  ASSERT_TRUE(editor_->set_size({640, 360}));
  auto window = editor_->spawn(host.parent_window(), context_);
  ASSERT_NE(window, nullptr);
  EXPECT_GE(window->event_fd(), 0);

  const Window child = host.only_child(host.parent());
  ASSERT_NE(child, 0u);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(host.display(), child, &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, host.parent());

  XWindowAttributes attributes{};
  ASSERT_TRUE(pump_until(*window, [&] {
    XGetWindowAttributes(host.display(), child, &attributes);
    return attributes.map_state == IsViewable;
  }));
  EXPECT_EQ(attributes.width, 960);
  EXPECT_EQ(attributes.height, 540);

  // The host resizes the editor: the shell follows and the editor state keeps the size.
  window->set_size({800, 400});
  ASSERT_TRUE(pump_until(*window, [&] {
    XGetWindowAttributes(host.display(), child, &attributes);
    return attributes.width == 1200;
  }));
  EXPECT_EQ(attributes.height, 600);
  EXPECT_EQ(editor_->size(), (plugin::EditorSize{800, 400}));

  window.reset();
  EXPECT_EQ(host.only_child(host.parent()), 0u);
}

TEST_F(TestGainWindowTest, AClickInTheWindowPressesTheEditorsButton) {
  // Where the button is, from a headless run of the same editor.
  std::optional<gui::Vec2> button;
  {
    auto harness = ::brimholt::testing::GuiHarness::for_editor(host_.instance());
    ASSERT_NE(harness, nullptr);
    harness->run_frames(3);
    button = harness->text_center("Bypass: off");
  }
  ASSERT_TRUE(button);

  TestHost host;
  ASSERT_NE(host.display(), nullptr) << "needs an X display: run through framework/testing/with_xvfb.sh";
  constexpr float kScale = 2.0f;
  ASSERT_TRUE(editor_->set_scale_factor(kScale));
  auto window = editor_->spawn(host.parent_window(), context_);
  ASSERT_NE(window, nullptr);
  const Window child = host.only_child(host.parent());
  ASSERT_NE(child, 0u);
  testing::pump_for(*window, std::chrono::milliseconds(100));

  auto& params = host_.plugin_as<test_product::TestGainPlugin>().test_params();
  ASSERT_FALSE(params.bypass.value());
  const int x = static_cast<int>(button->x * kScale);
  const int y = static_cast<int>(button->y * kScale);
  host.send_button(child, true, Button1, x, y, CurrentTime);
  XSync(host.display(), False);
  testing::pump_for(*window, std::chrono::milliseconds(100));
  host.send_button(child, false, Button1, x, y, CurrentTime);
  XSync(host.display(), False);
  EXPECT_TRUE(pump_until(*window, [&] { return params.bypass.value(); }));
}

}  // namespace
}  // namespace brimholt::window
