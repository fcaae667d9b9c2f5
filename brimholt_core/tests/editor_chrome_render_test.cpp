// Renders a demo editor with the header, its session bar and loudness readout, a row of knobs,
// a section card with more knobs, and the output footer under a private X server, and keeps
// the PNG in the build folder for review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/tests/editor_render_support.h"
#include "brimholt_core/tests/editor_rig.h"
#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core {
namespace {

struct DemoEditor {
  testing::TempFolder appdata;
  test::EditorRig rig;
  MeterReadout readout;

  DemoEditor() {
    setenv("APPDATA", appdata.path().c_str(), 1);
    rig.params().gain.set_plain_value(7.5f);
    rig.params().tone.set_plain_value(3200.0f);
    rig.params().latency.set_plain_value(512.0f);
    readout.momentary = -14.2f;
    readout.short_term = -15.0f;
    readout.integrated = -16.3f;
    readout.true_peak_left = -0.4f;
    readout.true_peak_right = -1.2f;
    readout.true_peak_max = -0.4f;
  }

  void content(gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& setter,
               const plugin::BoolParam& bypass) {
    editor_header(ui, info, id, setter, bypass);
    header_measurement(ui, readout);
    auto& p = rig.params();
    ui.horizontal_wrapped([&](gui::Ui& row) {
      rotary_knob(row, setter, p.gain, info.primary, 120.0f);
      rotary_knob(row, setter, p.tone, info.primary, 120.0f);
      rotary_knob(row, setter, p.latency, info.secondary, 90.0f);
      rotary_knob(row, setter, p.polarity, Color::from_rgb(251, 146, 112), 64.0f);
    });
    const gui::Rect card = ui.allocate_space({ui.available_width(), 240.0f});
    const Color second = instrument_secondary(ui).value_or(info.primary);
    reference_section(ui, card, "DETECTOR", info.primary, second, [&](gui::Ui& inside) {
      inside.horizontal([&](gui::Ui& row) {
        rotary_knob(row, setter, p.gain, info.primary, 60.0f);
        rotary_knob(row, setter, p.flavour, info.primary, 60.0f);
      });
    });
    const gui::Rect tall = ui.allocate_space({ui.available_width(), 64.0f});
    output_footer(ui, tall, readout);
    const gui::Rect compact = ui.allocate_space({ui.available_width(), 40.0f});
    output_footer(ui, compact, readout);
  }
};

TEST(DesignRender, EditorWithHeaderKnobsReadoutsFooterAndSessionBar) {
  DemoEditor demo;
  const window::testing::PngImage image = test::render_product_editor(
      "eq", demo.rig.setter, demo.rig.params().bypass,
      [&](gui::Ui& ui, const ProductInfo& info, std::string_view id, const plugin::ParamSetter& setter,
          const plugin::BoolParam& bypass) { demo.content(ui, info, id, setter, bypass); },
      "design-system-editor-chrome.png");
  ASSERT_EQ(image.width, 1600);
  EXPECT_TRUE(image.near(2, 2, {5, 8, 14}));
  EXPECT_GT(image.distinct_colours(), 200u);
  EXPECT_GT(image.bright_pixels(60, 40, 1540, 140, 200), 200) << "header texts";
  // The amber true-peak warning of -0.4 dBTP is the only warm colour in the readout's row,
  // which is otherwise drawn in the blue accent and greys.
  int warm = 0;
  for (int y = 60; y < 120; ++y) {
    for (int x = 600; x < 1200; ++x) {
      const auto p = image.rgb(x, y);
      if (p[0] > 120 && p[0] - p[2] > 50) ++warm;
    }
  }
  EXPECT_GT(warm, 20);
}

}  // namespace
}  // namespace brimholt::core
