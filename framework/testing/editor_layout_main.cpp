// The layout test every product gets: its editor, rendered headless at the smallest size it
// accepts, at 1600 x 900 and at 2560 x 1440, from its default state and (when the product
// names one) its heavy state, shows no overlapping texts, no text cut by its widget or
// panel and no control out of reach. Arguments: [heavy state file].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/gui/editor.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/layout_check.h"
#include "framework/testing/offline_host.h"

namespace {

std::string g_heavy_state_path;

// Two seconds of a loud chord through the product, so its meters and readouts show numbers
// (the longest texts they draw) rather than their idle dashes.
void play_signal(brimholt::testing::OfflineHost& host) {
  const auto& layouts = brimholt::plugin::product_description().audio_layouts;
  // Processing is in place: the buffer has as many channels as the wider side of the bus.
  const std::uint32_t channels =
      layouts.empty() ? 2u : std::max({layouts.front().main_input_channels, layouts.front().main_output_channels, 1u});
  brimholt::testing::Channels in(channels, std::vector<float>(2 * 48000));
  for (std::size_t i = 0; i < in[0].size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    double s = 0.0;
    for (const double f : {61.0, 440.0, 3100.0}) s += 0.2 * std::sin(2.0 * 3.141592653589793 * f * t);
    for (auto& ch : in) ch[i] = static_cast<float>(s);
  }
  host.render(in, 512);
}

void expect_layout_holds(brimholt::testing::OfflineHost& host) {
  using namespace brimholt;
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  if (!dynamic_cast<gui::GuiEditor*>(editor.get())) GTEST_SKIP() << "the product has no editor of the GUI layer";
  const auto sizes = brimholt::testing::layout_check_sizes(*editor);
  ASSERT_FALSE(sizes.empty());
  const auto reports = brimholt::testing::check_editor_layout(host.instance(), sizes);
  ASSERT_TRUE(reports.has_value());
  for (const auto& r : *reports)
    EXPECT_TRUE(r.report.ok()) << "at " << r.size.width << " x " << r.size.height << ":\n" << r.report.describe();
}

TEST(EditorLayout, HoldsAtEverySizeFromTheDefaultState) {
  brimholt::testing::OfflineHost host(brimholt::plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  expect_layout_holds(host);
  play_signal(host);
  expect_layout_holds(host);
}

TEST(EditorLayout, HoldsAtEverySizeFromTheHeavyState) {
  if (g_heavy_state_path.empty()) GTEST_SKIP() << "the product names no heavy state";
  std::ifstream in(g_heavy_state_path);
  ASSERT_TRUE(in) << "cannot read " << g_heavy_state_path;
  std::stringstream text;
  text << in.rdbuf();
  brimholt::testing::OfflineHost host(brimholt::plugin::product_description());
  ASSERT_TRUE(host.restore_state(text.str()));
  ASSERT_TRUE(host.activate(48000.0f, 512));
  play_signal(host);
  expect_layout_holds(host);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_heavy_state_path = argv[1];
  return RUN_ALL_TESTS();
}
