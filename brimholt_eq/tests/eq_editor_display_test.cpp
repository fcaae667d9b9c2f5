// The equaliser's editor on a real display (a private Xvfb server): rendered offscreen at
// its default size and at a small one (with and without its drawer windows), the standalone
// program opening its window, and the plug-in window embedded in a host's window through the
// built .clap's gui extension and the built VST3 bundle's editor view. Each image is kept in the build folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/editor_state.h"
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

namespace brimholt::eq {
namespace {

using brimholt::testing::X11HostWindow;
using brimholt::testing::find_top_level;
using brimholt::testing::save_drawn_window;
using brimholt::testing::viewable;
using window::testing::PngImage;
namespace abi = vst3::abi;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_EQ_TEST_ARTIFACTS) + "/" + name; }

// ---- the editor of an instance with bands, audio and a selection

testing::Channels tones(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    double s = 0.0;
    for (const double f : {55.0, 180.0, 700.0, 2500.0, 9000.0}) s += 0.05 * std::sin(2.0 * 3.141592653589793 * f * t);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(0.7 * s);
  }
  return in;
}

class EqEditorRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.activate(48000.0f, 512));
    host_.set_param("active_bands_count", 3);
    host_.set_param("b1_type", 0);  // low cut, 24 dB/oct at 80 Hz
    host_.set_param("b1_freq", 80);
    host_.set_param("b1_slope", 1);
    host_.set_param("b1_enable", 1);
    host_.set_param("b2_type", 2);  // bell +5 dB at 900 Hz, dynamic
    host_.set_param("b2_freq", 900);
    host_.set_param("b2_gain", 5);
    host_.set_param("b2_enable", 1);
    host_.set_param("b2_dynamic", 1);
    host_.set_param("b3_type", 3);  // high shelf -3 dB at 6 kHz
    host_.set_param("b3_freq", 6000);
    host_.set_param("b3_gain", -3);
    host_.set_param("b3_enable", 1);
    host_.render(tones(4 * 48000), 512);
    editor_ = host_.plugin().editor(plugin::TaskExecutor::shared());
    ASSERT_NE(editor_, nullptr);
  }

  // Renders the editor with band 2 selected and, when asked, one drawer window open.
  PngImage render(float width, float height, std::string_view drawer, const std::string& name, std::size_t band = 1) {
    auto* gui_editor = dynamic_cast<gui::GuiEditor*>(editor_.get());
    EXPECT_NE(gui_editor, nullptr);
    if (gui_editor == nullptr) return {};
    auto runtime = gui_editor->create_runtime(context_, std::make_shared<plugin::KeyboardPolicySlot>());
    gui::Context& ctx = runtime->context();
    store_selected_bands(ctx, {band});
    if (!drawer.empty()) ctx.memory().insert(gui::Id(drawer), true);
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

TEST_F(EqEditorRender, WholeEditorAtItsSmallestDefaultAndLargestSizes) {
  struct Case {
    float width;
    float height;
    std::string_view drawer;
    const char* name;
    std::size_t band = 1;  // the selected slot
  };
  const float min_w = static_cast<float>(gui::kMinimumEditorSize.width);
  const float min_h = static_cast<float>(gui::kMinimumEditorSize.height);
  for (const Case& c : {Case{1600, 900, "", "eq-editor-1600x900.png"}, Case{min_w, min_h, "", "eq-editor-smallest.png"},
                        Case{2560, 1440, "", "eq-editor-2560x1440.png"},
                        Case{min_w, min_h, kHistogramOpenKey, "eq-editor-histogram-smallest.png"},
                        Case{min_w, min_h, kWaveformsOpenKey, "eq-editor-waveforms-smallest.png"},
                        Case{2560, 1440, kHistogramOpenKey, "eq-editor-histogram-2560x1440.png"},
                        Case{1600, 900, kHistogramOpenKey, "eq-editor-histogram-1600x900.png"},
                        Case{1600, 900, kWaveformsOpenKey, "eq-editor-waveforms-1600x900.png"},
                        // The smallest width, tall enough to show the band strip and the drawers
                        // whole, with the low cut selected (its header row is the longest).
                        Case{min_w, 1000, "", "eq-editor-smallest-width-low-cut.png", 0}}) {
    SCOPED_TRACE(c.name);
    const PngImage image = render(c.width, c.height, c.drawer, c.name, c.band);
    ASSERT_EQ(image.width, static_cast<int>(c.width));
    ASSERT_EQ(image.height, static_cast<int>(c.height));
    EXPECT_GT(image.distinct_colours(), 500u);
    EXPECT_GT(image.bright_pixels(40, 20, static_cast<int>(c.width) - 40, 130, 200), 100) << "header texts";
  }
}

TEST(EqStandaloneWindow, OpensTheEditorInAWindowOfItsOwn) {
  const X11HostWindow x;
  ASSERT_TRUE(x.ok()) << "needs an X display: run through framework/testing/with_xvfb.sh";
  standalone::testing::TempDir appdata;
  standalone::testing::ChildProcess program({BRIMHOLT_EQ_STANDALONE, "--backend", "dummy"},
                                            {{"APPDATA", appdata.path()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_output("Opening the editor window", std::chrono::seconds(20))) << program.output();
  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (window == 0 && std::chrono::steady_clock::now() < deadline) {
    window = find_top_level(x.display(), "Brimholt EQ");
    if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(window, 0u) << program.output();
  EXPECT_TRUE(save_drawn_window(x.display(), window, artifact("eq-standalone-window.png"), [] {}));
  int width = 0;
  int height = 0;
  ASSERT_TRUE(viewable(x.display(), window, width, height));
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 900);

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(std::chrono::seconds(20)), 0) << program.output();
}

TEST(EqClapWindow, GuiExtensionOpensTheEditorAsAChildOfTheHostWindow) {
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
  // Resizable, but never below the editor's minimum: the host's adjust call takes a smaller
  // size up to it, side by side.
  EXPECT_TRUE(gui->can_resize(p));
  for (const auto& [asked, adjusted] :
       {std::pair{plugin::EditorSize{1000, 600}, gui::kMinimumEditorSize},
        std::pair{plugin::EditorSize{1000, 1000}, plugin::EditorSize{gui::kMinimumEditorSize.width, 1000}},
        std::pair{plugin::EditorSize{2560, 1440}, plugin::EditorSize{2560, 1440}}}) {
    std::uint32_t w = asked.width;
    std::uint32_t h = asked.height;
    ASSERT_TRUE(gui->adjust_size(p, &w, &h));
    EXPECT_EQ((plugin::EditorSize{w, h}), adjusted) << asked.width << " x " << asked.height;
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
    EXPECT_TRUE(
        save_drawn_window(parent.display(), child, artifact("eq-clap-child-window.png"), [&] { host.pump(p); }));
    EXPECT_TRUE(gui->hide(p));
    gui->destroy(p);
    EXPECT_EQ(parent.only_child(), 0u) << "the child window is gone";
  }
}

TEST(EqVst3Window, EditorViewOpensAsAChildOfTheHostWindow) {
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
  // The view resizes, but its size constraint takes a smaller rect up to the editor's minimum.
  EXPECT_EQ(view->canResize(), abi::kResultTrue);
  abi::ViewRect small{10, 20, 1010, 620};
  ASSERT_EQ(view->checkSizeConstraint(&small), abi::kResultOk);
  EXPECT_EQ(small.left, 10);
  EXPECT_EQ(small.right - small.left, static_cast<abi::int32>(gui::kMinimumEditorSize.width));
  EXPECT_EQ(small.bottom - small.top, static_cast<abi::int32>(gui::kMinimumEditorSize.height));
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
    EXPECT_TRUE(save_drawn_window(parent.display(), child, artifact("eq-vst3-child-window.png"), [&] {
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
}  // namespace brimholt::eq
