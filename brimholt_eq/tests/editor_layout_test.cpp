// The equaliser's editor laid out at its smallest size, at 1600 x 900 and at 2560 x 1440 with
// bands of every kind selected and the analysis drawers open: no overlapping or cut text, no
// control out of reach (the layout test every product gets runs only its default state).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "brimholt_eq/src/lib/eq_plugin.h"
#include "brimholt_eq/src/ui/editor_state.h"
#include "framework/gui/editor.h"
#include "framework/plugin/task_executor.h"
#include "framework/testing/layout_check.h"
#include "framework/testing/offline_host.h"

namespace brimholt::eq {
namespace {

testing::Channels loud_tones(std::size_t frames) {
  testing::Channels in(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    double s = 0.0;
    for (const double f : {55.0, 700.0, 9000.0}) s += 0.3 * std::sin(2.0 * 3.141592653589793 * f * t);
    in[0][i] = static_cast<float>(s);
    in[1][i] = static_cast<float>(-0.9 * s);
  }
  return in;
}

TEST(EqEditorLayout, HoldsAtEverySizeWithEveryBandKindAndDrawerShown) {
  testing::OfflineHost host(plugin::product_description());
  ASSERT_TRUE(host.activate(48000.0f, 512));
  host.set_param("active_bands_count", 12);
  // One band of each filter type, cuts at every slope, the bell and shelves dynamic.
  const int types[12] = {0, 1, 2, 3, 4, 5, 0, 2, 4, 2, 1, 3};
  for (int i = 0; i < 12; ++i) {
    const std::string b = "b" + std::to_string(i + 1) + "_";
    host.set_param(b + "type", static_cast<float>(types[i]));
    host.set_param(b + "freq", 40.0f * std::pow(1.8f, static_cast<float>(i)));
    host.set_param(b + "gain", i % 2 == 0 ? 6.5f : -11.5f);
    host.set_param(b + "slope", static_cast<float>(i % 3));
    host.set_param(b + "enable", 1);
    host.set_param(b + "dynamic", 1);
  }
  host.render(loud_tones(2 * 48000), 512);
  auto editor = host.plugin().editor(plugin::TaskExecutor::shared());
  ASSERT_NE(editor, nullptr);
  const auto sizes = testing::layout_check_sizes(*editor);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes.front(), gui::kMinimumEditorSize);

  struct View {
    const char* name;
    std::size_t band;         // the selected slot
    std::string_view drawer;  // an open drawer's key, or empty
  };
  for (const View& v :
       {View{"low cut selected", 0, ""}, View{"dynamic bell selected", 2, ""},
        View{"dynamic high shelf selected", 3, ""}, View{"notch selected", 5, ""}, View{"band 12 selected", 11, ""},
        View{"histogram drawer", 2, kHistogramOpenKey}, View{"waveform drawer", 2, kWaveformsOpenKey}}) {
    SCOPED_TRACE(v.name);
    const auto reports = testing::check_editor_layout(host.instance(), sizes, [&](gui::Context& ctx) {
      store_selected_bands(ctx, {v.band});
      if (!v.drawer.empty()) ctx.memory().insert(gui::Id(v.drawer), true);
    });
    ASSERT_TRUE(reports.has_value());
    for (const auto& r : *reports)
      EXPECT_TRUE(r.report.ok()) << "at " << r.size.width << " x " << r.size.height << ":\n" << r.report.describe();
  }
}

}  // namespace
}  // namespace brimholt::eq
