// Renders one editor frame with every widget of the design system's first part under a
// private X server and keeps the PNG in the build folder for review.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/history_plot.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_core/tests/design_test_support.h"
#include "brimholt_core/tests/editor_render_support.h"

namespace brimholt::core {
namespace {

struct DemoEditor {
  plugin::BoolParam bypass{"Bypass", false};
  plugin::BoolParam delta{"Delta", true};
  plugin::BoolParam freeze{"Freeze", false};
  test::RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  HistoryMonitor monitor;

  DemoEditor() {
    // A decaying tone and a softly clipped copy of it: three distinct traces per lane.
    for (int i = 0; i < 2048; ++i) {
      const float t = static_cast<float>(i) / 2048.0f;
      const float dry = 1.4f * std::exp(-2.0f * t) * std::sin(2.0f * std::numbers::pi_v<float> * 9.0f * t);
      const float out = std::tanh(dry);
      monitor.push(dry, 0.6f * dry, out, 0.6f * out);
    }
  }

  void content(gui::Ui& ui, const ProductInfo& info) {
    const Color accent = ui.visuals().selection.stroke.color;
    const Color second = instrument_secondary(ui.ctx()).value_or(accent);
    section_caption(ui, "TOGGLES");
    ui.horizontal([&](gui::Ui& row) {
      toggle_button(row, setter, bypass, info.primary);
      toggle_button(row, setter, delta, info.primary);
      toggle_button(row, setter, freeze, Color::from_rgb(251, 146, 112));
    });
    section_caption(ui, "CARD, DIALS AND PLOT GRID");
    ui.horizontal_wrapped([&](gui::Ui& row) {
      const gui::Rect card = row.allocate_space({360, 220});
      paint_card(row.painter(), card, 26.0f, accent, second);
      float x = card.left() + 30.0f;
      for (const float v : {0.0f, 0.35f, 1.0f}) {
        paint_dial(row.painter(), gui::Rect::from_min_size({x, card.top() + 60.0f}, {90, 90}), v, accent, second);
        x += 105.0f;
      }
      const gui::Rect plot = row.allocate_space({row.available_width(), 220});
      plot_grid(row.painter(), plot);
    });
    section_caption(ui, "HISTORY");
    history_plot(ui, monitor);
  }
};

TEST(DesignRender, FrameWithEveryWidget) {
  DemoEditor demo;
  const window::testing::PngImage image = test::render_product_editor(
      "eq", demo.setter, demo.bypass,
      [&](gui::Ui& ui, const ProductInfo& info, std::string_view, const plugin::ParamSetter&,
          const plugin::BoolParam&) { demo.content(ui, info); },
      "design-system-part1.png");
  ASSERT_EQ(image.width, 1600);
  EXPECT_TRUE(image.near(2, 2, {5, 8, 14}));  // the editor fill outside the backdrop
  EXPECT_GT(image.distinct_colours(), 200u);  // gradients, glows and anti-aliased text
  EXPECT_GT(image.bright_pixels(0, 0, 1600, 900, 180), 40);  // light text
  // The accent (eq's primary) shows in the captions, toggles, dial arcs and output traces.
  int accent = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.near(x, y, {90, 174, 255}, 12)) ++accent;
  EXPECT_GT(accent, 500);
}

}  // namespace
}  // namespace brimholt::core
