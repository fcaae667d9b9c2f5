// The window test every product with an editor gets, on a real display (a private Xvfb
// server): its standalone program opens the editor in a top-level window of its own, named
// after the product and at the editor's stored size; the built .clap's gui extension and the
// built VST3 bundle's editor view open it as a child of a host's window, report that size,
// take a smaller size up to the editor's minimum, and leave no window behind when closed.
// Each drawn window is kept as a PNG in the folder given as the only argument.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "framework/clap/tests/clap_test_host.h"
#include "framework/gui/editor.h"
#include "framework/plugin/task_executor.h"
#include "framework/standalone/tests/child_process.h"
#include "framework/testing/offline_host.h"
#include "framework/vst3/abi/controller.h"
#include "framework/vst3/abi/view.h"
#include "framework/vst3/tests/test_host.h"
// X headers last: their macros clash with names in other headers.
#include "framework/testing/x11_host_window.h"
#include "framework/testing/x11_window_capture.h"

namespace brimholt {
namespace {

using brimholt::testing::find_top_level;
using brimholt::testing::save_drawn_window;
using brimholt::testing::viewable;
using brimholt::testing::X11HostWindow;
using namespace std::chrono_literals;
namespace abi = vst3::abi;

std::string g_artifacts;

std::string artifact(const std::string& kind) {
  return g_artifacts + "/" + plugin::product_description().id + "-" + kind + ".png";
}

// What a fresh instance's editor says of its sizes; nullopt when the product has none of the
// GUI layer (such a product opens no window anywhere).
struct EditorSizes {
  plugin::EditorSize stored;
  plugin::EditorSize minimum;
};

std::optional<EditorSizes> editor_sizes() {
  testing::OfflineHost host(plugin::product_description());
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  if (!dynamic_cast<gui::GuiEditor*>(editor.get())) return std::nullopt;
  return EditorSizes{editor->size(), editor->minimum_size()};
}

class EditorWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    sizes_ = editor_sizes();
    if (!sizes_) GTEST_SKIP() << plugin::product_description().name << " has no editor window";
  }
  std::optional<EditorSizes> sizes_;
};

TEST_F(EditorWindows, TheStandaloneProgramOpensTheEditorInAWindowOfItsOwn) {
  const X11HostWindow x;
  ASSERT_TRUE(x.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
  standalone::testing::TempDir appdata;
  standalone::testing::ChildProcess program({BRIMHOLT_STANDALONE_PATH, "--backend", "dummy"},
                                            {{"APPDATA", appdata.path()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_output("Opening the editor window", 20s)) << program.output();
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = find_top_level(x.display(), plugin::product_description().name.c_str());
    if (window == 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_NE(window, 0u) << program.output();
  EXPECT_TRUE(save_drawn_window(x.display(), window, artifact("standalone-window"), [] {}));
  int width = 0;
  int height = 0;
  ASSERT_TRUE(viewable(x.display(), window, width, height));
  EXPECT_EQ(width, static_cast<int>(sizes_->stored.width));
  EXPECT_EQ(height, static_cast<int>(sizes_->stored.height));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20s), 0) << program.output();
}

TEST_F(EditorWindows, TheClapGuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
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
  EXPECT_EQ((plugin::EditorSize{width, height}), sizes_->stored);
  // Resizable, but never below the editor's minimum: the host's adjust call takes a smaller
  // size up to it, side by side.
  const plugin::EditorSize min = sizes_->minimum;
  if (gui->can_resize(p)) {
    for (const auto& [asked, adjusted] :
         {std::pair{plugin::EditorSize{min.width / 2, min.height / 2}, min},
          std::pair{plugin::EditorSize{min.width / 2, min.height + 300}, plugin::EditorSize{min.width, min.height + 300}},
          std::pair{plugin::EditorSize{2560, 1440}, plugin::EditorSize{2560, 1440}}}) {
      std::uint32_t w = asked.width;
      std::uint32_t h = asked.height;
      ASSERT_TRUE(gui->adjust_size(p, &w, &h));
      EXPECT_EQ((plugin::EditorSize{w, h}), adjusted) << asked.width << " x " << asked.height;
    }
  }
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
    EXPECT_TRUE(save_drawn_window(parent.display(), child, artifact("clap-child-window"), [&] { host.pump(p); }));
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST_F(EditorWindows, TheVst3EditorViewOpensAsAChildOfTheHostWindow) {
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
  EXPECT_EQ(size.right - size.left, static_cast<abi::int32>(sizes_->stored.width));
  EXPECT_EQ(size.bottom - size.top, static_cast<abi::int32>(sizes_->stored.height));
  // The view's size constraint takes a smaller rect up to the editor's minimum, keeping its
  // origin.
  if (view->canResize() == abi::kResultTrue) {
    const auto min = sizes_->minimum;
    abi::ViewRect small{10, 20, 10 + static_cast<abi::int32>(min.width / 2), 20 + static_cast<abi::int32>(min.height / 2)};
    ASSERT_EQ(view->checkSizeConstraint(&small), abi::kResultOk);
    EXPECT_EQ(small.left, 10);
    EXPECT_EQ(small.top, 20);
    EXPECT_EQ(small.right - small.left, static_cast<abi::int32>(min.width));
    EXPECT_EQ(small.bottom - small.top, static_cast<abi::int32>(min.height));
  }
  vst3::test_host::PlugFrame frame;
  view->setFrame(&frame);
  {
    const X11HostWindow parent(static_cast<unsigned>(size.right - size.left),
                               static_cast<unsigned>(size.bottom - size.top));
    ASSERT_TRUE(parent.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent.parent())),
                             abi::kPlatformTypeX11EmbedWindowID),
              abi::kResultOk);
    const Window child = parent.only_child();
    ASSERT_NE(child, 0u) << "no child window in the host window";
    EXPECT_TRUE(save_drawn_window(parent.display(), child, artifact("vst3-child-window"), [&] {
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
}  // namespace brimholt

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder for the drawn windows>\n", argv[0]);
    return 2;
  }
  brimholt::g_artifacts = argv[1];
  return RUN_ALL_TESTS();
}
