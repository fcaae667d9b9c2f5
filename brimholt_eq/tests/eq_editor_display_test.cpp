// The equaliser's editor rendered offscreen on a real display (a private Xvfb server) at
// its default size and at a small one, with and without its drawer windows. Each image is
// kept in the build folder for review; the windows of the standalone program and the plug-ins
// are the editor-windows test every product gets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/editor.h"
#include "framework/plugin/instance.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/offline_host.h"
#include "framework/window/png_file.h"
#include "framework/window/tests/png_probe.h"
#include "framework/window/window.h"

namespace brimholt::eq {
namespace {

using window::testing::PngImage;

std::string artifact(const std::string& name) { return std::string(BRIMHOLT_TEST_ARTIFACTS) + "/" + name; }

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




}  // namespace
}  // namespace brimholt::eq
