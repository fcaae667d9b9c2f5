// The design system's demo editors: one with every widget of its first part (toggles, a card
// with dials, a plot grid, the history plot) and one with the editor chrome (the header with
// its session bar and loudness readout, knobs, a section card, the output footers). The
// render tests save them as PNGs; the layout test checks them at every size.
#pragma once

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string_view>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/history_plot.h"
#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_core/src/extras/section_caption.h"
#include "brimholt_core/tests/design_test_support.h"
#include "brimholt_core/tests/editor_rig.h"
#include "brimholt_core/tests/session_test_support.h"

namespace brimholt::core::test {

struct WidgetDemo {
  plugin::BoolParam bypass{"Bypass", false};
  plugin::BoolParam delta{"Delta", true};
  plugin::BoolParam freeze{"Freeze", false};
  RecordingContext recorder;
  plugin::ParamSetter setter{recorder};
  HistoryMonitor monitor;

  WidgetDemo() {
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

struct ChromeDemo {
  testing::TempFolder appdata;
  EditorRig rig;
  MeterReadout readout;

  ChromeDemo() {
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

}  // namespace brimholt::core::test
