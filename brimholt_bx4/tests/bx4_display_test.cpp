// The bus compressor's editor on a real display (a private Xvfb server): rendered offscreen at
// its default size, at the smallest size it allows and with the signal-history window open,
// and the plug-in window embedded in a host's
// window through the built .clap's gui extension and the built VST3 bundle's editor view.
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
#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"

namespace brimholt::bx4 {
namespace {

using brimholt::testing::X11HostWindow;
using window::testing::PngImage;
namespace abi = vst3::abi;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_BX4_TEST_ARTIFACTS) + "/" + name; }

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

TEST(Bx4ClapWindow, GuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
  std::string error;
  auto module = clap::testing::PluginModule::open(BRIMHOLT_CLAP_PLUGIN_PATH, &error);
  ASSERT_TRUE(module) << error;
  clap::testing::TestHost host;
  clap::testing::TestPlugin plugin(*module, host);
  ASSERT_TRUE(plugin.ok());
  ASSERT_TRUE(plugin.activate(48000.0, 1, 512));
  const clap_plugin_gui_t* gui = plugin.gui();
  ASSERT_NE(gui, nullptr);
  const clap_plugin_t* p = plugin.clap();
  ASSERT_TRUE(gui->is_api_supported(p, CLAP_WINDOW_API_X11, false));
  ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ASSERT_TRUE(gui->get_size(p, &width, &height));
  EXPECT_EQ(width, 1600u);
  EXPECT_EQ(height, 900u);
  {
    const X11HostWindow parent(width, height);
    ASSERT_TRUE(parent.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent.parent();
    ASSERT_TRUE(gui->set_parent(p, &window));
    ASSERT_TRUE(gui->show(p));
    const Window child = parent.only_child();
    ASSERT_NE(child, 0u) << "no child window in the host window";
    for (int i = 0; i < 10; ++i) host.pump(p);
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST(Bx4Vst3Window, EditorViewOpensAsAChildOfTheHostWindow) {
  std::string error;
  auto module = vst3::test_host::Module::load(BRIMHOLT_VST3_BUNDLE_PATH, &error);
  ASSERT_TRUE(module) << error;
  auto instance = vst3::test_host::Instance::create(*module, &error);
  ASSERT_TRUE(instance) << error;
  ASSERT_TRUE(instance->activate(48000.0, 512));
  abi::IPlugView* view = instance->controller()->createView(abi::kViewTypeEditor);
  ASSERT_NE(view, nullptr);
  abi::ViewRect size{};
  ASSERT_EQ(view->getSize(&size), abi::kResultOk);
  EXPECT_EQ(size.right - size.left, 1600);
  EXPECT_EQ(size.bottom - size.top, 900);
  vst3::test_host::PlugFrame frame;
  view->setFrame(&frame);
  {
    const X11HostWindow parent(1600, 900);
    ASSERT_TRUE(parent.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.parent())),
                             abi::kPlatformTypeX11EmbedWindowID),
              abi::kResultOk);
    const Window child = parent.only_child();
    ASSERT_NE(child, 0u) << "no child window in the host window";
    for (int i = 0; i < 10; ++i) {
      frame.fire_descriptors();
      frame.fire_timers();
    }
    EXPECT_EQ(view->removed(), abi::kResultOk);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
}

}  // namespace
}  // namespace brimholt::bx4
