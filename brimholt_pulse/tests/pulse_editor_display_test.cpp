// The tremolo's editor on a real display (a private Xvfb server): rendered offscreen at its
// default size, at the smallest it allows (also scrolled down) and at a large one, with a
// second of audio in the waveform monitor (the images are kept in the build folder for
// review); the standalone program opening its window; the plug-in window embedded in a
// host's window through the built .clap's gui extension and the built VST3 bundle's editor
// view.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "brimholt_pulse/src/lib/pulse_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/standalone/tests/child_process.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"

namespace brimholt::pulse {
namespace {

using brimholt::testing::X11Display;
using brimholt::testing::X11HostWindow;
using window::testing::PngImage;
namespace abi = vst3::abi;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_PULSE_TEST_ARTIFACTS) + "/" + name; }

class PulseEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("depth", 0.8f);
    host_.set_param("rate", 6.0f);
    host_.set_param("stereo_phase", 90.0f);
    host_.set_param("shape", 1.0f);
    host_.render(testing::sine(2, 48000, 220.0, 48000.0, 0.5), 512);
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

TEST_F(PulseEditorRender, WholeEditorAtItsDefaultAndASmallSize) {
  struct Case {
    float width;
    float height;
    const char* name;
    float scroll;
  };
  const float min_w = static_cast<float>(editor_->minimum_size().width);
  const float min_h = static_cast<float>(editor_->minimum_size().height);
  for (const Case& c :
       {Case{1600, 900, "pulse-editor-1600x900.png", 0.0f}, Case{min_w, min_h, "pulse-editor-smallest.png", 0.0f},
        Case{min_w, min_h, "pulse-editor-smallest-scrolled.png", 1000.0f},
        Case{2560, 1440, "pulse-editor-2560x1440.png", 0.0f}}) {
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

// Pumps until the window shows a drawn editor (many colours).
bool shows_an_editor(const X11Display& x, Window w, const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    if (x.distinct_colours(w) > 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(PulseStandaloneWindow, OpensTheEditorInAWindowOfItsOwn) {
  const X11Display x;
  ASSERT_TRUE(x.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
  standalone::testing::TempDir appdata;
  standalone::testing::ChildProcess program({BRIMHOLT_PULSE_STANDALONE, "--backend", "dummy", "--tempo", "120"},
                                            {{"APPDATA", appdata.path()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_output("Opening the editor window", std::chrono::seconds(20))) << program.output();
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    for (const Window w : x.children(DefaultRootWindow(x.display()))) {
      char* name = nullptr;
      if (XFetchName(x.display(), w, &name) != 0 && name != nullptr) {
        if (std::string(name) == "Brimholt Pulse") window = w;
        XFree(name);
      }
    }
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(window, 0u) << program.output();
  EXPECT_TRUE(shows_an_editor(x, window, [] {}));
  EXPECT_EQ(x.geometry(window), (X11Display::Geometry{1600, 900, true}));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.output();
}

TEST(PulseClapWindow, GuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(shows_an_editor(parent, child, [&] { host.pump(p); }));
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST(PulseVst3Window, EditorViewOpensAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(shows_an_editor(parent, child, [&] {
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
}  // namespace brimholt::pulse
