// The null utility's editor on a real display (a private Xvfb server): rendered offscreen at
// its default size with a residual playing and at a small size, the standalone program
// opening its window, and the plug-in window embedded in a host's window through the built
// .clap's gui extension and the built VST3 bundle's editor view. The images stay in the build
// folder for review.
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
#include <vector>

#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/standalone/tests/child_process.h"
#include "framework/testing/offline_host.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"

namespace brimholt::null {
namespace {

using brimholt::testing::X11Display;
using brimholt::testing::X11HostWindow;
using window::testing::PngImage;
namespace abi = vst3::abi;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_NULL_TEST_ARTIFACTS) + "/" + name; }

// Pumps until the window shows a drawn editor (many colours).
bool drawn(const X11Display& x, Window w, const std::function<void()>& pump) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    pump();
    if (x.distinct_colours(w) > 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Window find_top_level(const X11Display& x, const char* title) {
  for (const Window w : x.children(DefaultRootWindow(x.display()))) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(x.display(), w, &name) != 0 && name != nullptr) {
      match = std::string(name) == title;
      XFree(name);
    }
    if (match) return w;
  }
  return 0;
}

// A chord on the main input; the reference is the same chord 12 frames late, 1 dB down and
// with one partial missing, so the residual holds that partial and some misalignment.
void play_residual(testing::OfflineHost& host) {
  constexpr std::size_t kFrames = 3 * 48000;
  testing::Channels main(2, std::vector<float>(kFrames));
  testing::Channels reference(2, std::vector<float>(kFrames));
  const double freqs[] = {110.0, 440.0, 1250.0, 3300.0};
  for (std::size_t i = 0; i < kFrames; ++i) {
    double m = 0.0;
    double r = 0.0;
    const double t = static_cast<double>(i) / 48000.0;
    const double late = static_cast<double>(i >= 12 ? i - 12 : 0) / 48000.0;
    for (std::size_t k = 0; k < 4; ++k) {
      m += 0.12 * std::sin(2.0 * 3.141592653589793 * freqs[k] * t);
      if (k != 2) r += 0.12 * 0.891 * std::sin(2.0 * 3.141592653589793 * freqs[k] * late);
    }
    main[0][i] = static_cast<float>(m);
    main[1][i] = static_cast<float>(0.8 * m);
    reference[0][i] = static_cast<float>(r);
    reference[1][i] = static_cast<float>(0.8 * r);
  }
  host.set_param("delay", 10.0f);
  host.set_param("reference_gain", 1.0f);
  host.render(main, 512, {}, {}, {reference});
}

TEST(NullEditorRender, WholeEditorAtItsDefaultAndASmallSize) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  play_residual(host);
  ASSERT_GT(host.plugin_as<NullPlugin>().residual_level()->load(), 0.0f);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor.get());
  ASSERT_NE(gui_editor, nullptr);
  const auto context = std::make_shared<plugin::InstanceGuiContext>(host.instance());
  struct Case {
    float width, height;
    const char* name;
  };
  for (const Case c : {Case{1600, 900, "null-editor-1600x900.png"}, Case{1000, 600, "null-editor-1000x600.png"}}) {
    SCOPED_TRACE(c.name);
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

TEST(NullStandaloneWindow, OpensTheEditorInAWindowOfItsOwn) {
  const X11Display x;
  ASSERT_TRUE(x.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
  standalone::testing::TempDir appdata;
  standalone::testing::ChildProcess program({BRIMHOLT_NULL_STANDALONE, "--backend", "dummy"},
                                            {{"APPDATA", appdata.path()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_output("Opening the editor window", std::chrono::seconds(20))) << program.output();
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = find_top_level(x, "Brimholt Null");
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(window, 0u) << program.output();
  EXPECT_TRUE(drawn(x, window, [] {}));
  const auto g = x.geometry(window);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 1600);
  EXPECT_EQ(g->height, 900);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.output();
}

TEST(NullClapWindow, GuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(drawn(parent, child, [&] { host.pump(p); }));
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST(NullVst3Window, EditorViewOpensAsAChildOfTheHostWindow) {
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
    EXPECT_TRUE(drawn(parent, child, [&] {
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
}  // namespace brimholt::null
