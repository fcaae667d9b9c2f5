// The gate's editor on a real display (a private Xvfb server): rendered offscreen at its
// default size, at the smallest size it allows and with the signal-detail window open,
// the standalone program opening its window, and the plug-in window embedded in a host's
// window through the built .clap's gui extension and the built VST3 bundle's editor view.
// Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "brimholt_gate/src/lib/gate_plugin.h"
#include "brimholt_gate/src/ui/gate_editor.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/standalone/tests/child_process.h"
#include "framework/testing/offline_host.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"
#include "framework/testing/x11_window_capture.h"

namespace brimholt::gate {
namespace {

using brimholt::testing::find_top_level;
using brimholt::testing::save_drawn_window;
using brimholt::testing::viewable;
using brimholt::testing::X11HostWindow;
using window::testing::PngImage;
namespace abi = vst3::abi;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_GATE_TEST_ARTIFACTS) + "/" + name; }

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

TEST(GateStandaloneWindow, OpensTheEditorInAWindowOfItsOwn) {
  const X11HostWindow x;
  ASSERT_TRUE(x.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
  standalone::testing::TempDir appdata;
  standalone::testing::ChildProcess program({BRIMHOLT_GATE_STANDALONE, "--backend", "dummy"},
                                            {{"APPDATA", appdata.path()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_output("Opening the editor window", std::chrono::seconds(20))) << program.output();
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = find_top_level(x.display(), "Brimholt Gate");
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(window, 0u) << program.output();
  EXPECT_TRUE(save_drawn_window(x.display(), window, artifact("gate-standalone-window.png"), [] {}));
  int width = 0;
  int height = 0;
  ASSERT_TRUE(viewable(x.display(), window, width, height));
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 900);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.output();
}

TEST(GateClapWindow, GuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(
        save_drawn_window(parent.display(), child, artifact("gate-clap-child-window.png"), [&] { host.pump(p); }));
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST(GateVst3Window, EditorViewOpensAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(save_drawn_window(parent.display(), child, artifact("gate-vst3-child-window.png"), [&] {
      frame.fire_descriptors();
      frame.fire_timers();
    }));
    EXPECT_EQ(view->removed(), abi::kResultOk);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
}

}  // namespace
}  // namespace brimholt::gate
