// The null utility's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size with a residual playing and at a small size. The images stay in the build
// folder for review.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "brimholt_null/src/lib/null_plugin.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::null {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }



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




}  // namespace
}  // namespace brimholt::null
