/*
 * Draws the bus compressor's panel anew on each call, keeping no state of its own between frames.
 * Control enters at editor_frame_hook, which hands product_frame a callback that runs
 * bx4_main_panel. The panel draws the header and readout first, takes one rectangle from the
 * layout, splits it with bx4_panel_layout, and gives each section function a card to draw in.
 * Knobs and toggles act through the setter, while the dials read the shared level cells. The
 * history window's open flag lives in the gui memory, so the two places that derive its id have to
 * agree.
 */
#include "brimholt_bx4/src/ui/bx4_editor.h"

#include <algorithm>
#include <cmath>

#include "brimholt_bx4/src/ui/sidechain_section.h"
#include "brimholt_bx4/src/widgets/meter_dial.h"
#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::bx4 {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour
// Upper limit for the threshold and ratio knobs; fitted_diameter shrinks them when the card is
// narrow or low.
constexpr float kDynamicsKnob = 192.0f;
constexpr float kSmallKnob = 64.0f;
constexpr float kTimingKnob = 100.0f;
constexpr float kRowGap = 24.0f;
constexpr std::string_view kDeltaHover =
    "Audition processed minus dry, including parallel Mix and makeup. Bypass returns dry audio.";
constexpr std::string_view kMixHover = "Audible Mix blends dry and compressed main audio.";

// The diameter of `count` knobs of `nominal` diameter side by side in `width` and no taller
// than `height` with their labels: the nominal one where they fit, never below the knob's
// own smallest.
float fitted_diameter(float nominal, int count, float width, float height, float spacing) {
  // There is one gap fewer than there are knobs. Two 192 px knobs in 340 px with a spacing of 8
  // get (340 - 8) / 2 = 166 px if the height allows it; three 100 px knobs in the same width could
  // have 108 px and stay at 100.
  const float by_width = (width - spacing * static_cast<float>(count - 1)) / static_cast<float>(count);
  const float by_height = height - core::kKnobLabelsHeight;
  // The smallest diameter wins over the space: in a very small area the knobs overflow rather than
  // become unusable. std::clamp needs its lower bound not above its upper one, so a nominal size
  // passed in here must be at least kKnobMinDiameter.
  return std::clamp(std::min(by_width, by_height), core::kKnobMinDiameter, nominal);
}

void dynamics_section(gui::Ui& area, const plugin::ParamSetter& setter, Bx4Params& p, core::Color accent,
                      core::Color secondary) {
  const float spacing = area.style().spacing.item_spacing.x;
  // The second row (delta and makeup) keeps its size; the large knobs take what is left.
  const float second_row = kSmallKnob + core::kKnobLabelsHeight;
  // The height handed over is what remains for the first row once the gap, the second row and two
  // vertical item spacings are taken off. A change to the rows below has to be repeated in this
  // sum, or the large knobs push the makeup row out of the card.
  const float d = fitted_diameter(
      kDynamicsKnob, 2, area.available_width(),
      area.available_height() - kRowGap - second_row - 2.0f * area.style().spacing.item_spacing.y, spacing);
  area.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.threshold, accent, d);
    core::rotary_knob(row, setter, p.ratio, accent, d);
  });
  area.add_space(kRowGap);
  area.horizontal([&](gui::Ui& row) {
    core::toggle_button(row, setter, p.delta, kDeltaColor).on_hover_text(kDeltaHover);
    core::rotary_knob(row, setter, p.makeup, secondary, kSmallKnob);
  });
}

void meters_section(gui::Ui& area, const Bx4EditorHandles& h) {
  // The cells are written elsewhere while this reads them. Relaxed loads put no order between the
  // three, so one frame may show values from different updates, which matters little for a
  // display.
  const float input = h.levels->input_rms_db.load(std::memory_order_relaxed);
  const float output = h.levels->output_rms_db.load(std::memory_order_relaxed);
  const float reduction = h.gain_reduction->db.load(std::memory_order_relaxed);
  const float spacing = area.style().spacing.item_spacing.x;
  // Three equal columns share the width left by two gaps: 650 px with a spacing of 8 gives (650 -
  // 16) / 3, about 211 px each.
  const float column = (area.available_width() - 2.0f * spacing) / 3.0f;
  const float height = std::min(area.available_height(), kDialMaxHeight);
  area.horizontal([&](gui::Ui& row) {
    const auto dial = [&](std::string_view title, float value, bool is_signed) {
      // meter_dial fills whatever its Ui offers, so the fixed cell size is what keeps the first
      // dial from taking the whole row.
      row.allocate_ui_with_layout({column, height}, gui::Layout::top_down(gui::Align::Min),
                                  [&](gui::Ui& cell) { meter_dial(cell, title, value, is_signed); });
    };
    dial("INPUT \u00b7 RMS", input, false);
    dial("OUTPUT \u00b7 RMS", output, false);
    // The true flag selects the square-root scale from 0 to -30 dB and the "dB" unit; the two
    // level dials use the linear dBFS scale.
    dial("GAIN REDUCTION", reduction, true);
  });
}

void timing_section(gui::Ui& area, const plugin::ParamSetter& setter, Bx4Params& p, core::Color accent,
                    core::Color secondary) {
  const float d = fitted_diameter(kTimingKnob, 3, area.available_width(), area.available_height(),
                                  area.style().spacing.item_spacing.x);
  area.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.attack, secondary, d);
    core::rotary_knob(row, setter, p.release, secondary, d);
    core::rotary_knob(row, setter, p.mix, accent, d).on_hover_text(kMixHover);
  });
}

}  // namespace

Bx4PanelLayout bx4_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  Bx4PanelLayout l;
  // The fractions leave the gutters: 0.34 to 0.35 across, 0.61 to 0.63 and 0.92 to 0.94 down. In
  // an area of 1000 x 740 that is 10 px between the columns and 14.8 px between the rows. Edges
  // shared by two cards use the same fraction, so change them together.
  l.dynamics = gui::Rect::from_ltrb(x0, y0, x0 + 0.34f * w, y0 + 0.61f * h);
  l.meters = gui::Rect::from_ltrb(x0 + 0.35f * w, y0, x0 + w, y0 + 0.61f * h);
  l.timing = gui::Rect::from_ltrb(x0, y0 + 0.63f * h, x0 + 0.34f * w, y0 + 0.92f * h);
  l.sidechain = gui::Rect::from_ltrb(x0 + 0.35f * w, y0 + 0.63f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// Has to give the same id as history_window_id does for the sidechain card's area. It needs no Ui,
// so the flag can be set before the panel has been drawn; if the title or the suffix differed, the
// flag would be written where the section never looks.
gui::Id history_window_open_id() { return core::reference_section_id(kSidechainTitle).with("signal-history"); }

void bx4_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Bx4EditorHandles& handles) {
  Bx4Params& p = *handles.params;
  // The calls run in screen order, because the header and the readout take their space from the
  // same Ui before the panel rectangle is allocated.
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  const Bx4PanelLayout layout = bx4_panel_layout(core::allocate_plot_rect(ui, kMainPanelHeight));

  const core::Color accent = info.primary;
  const core::Color secondary = info.secondary;
  // Used for the section cards alone, with the accent standing in when no instrument colour is
  // set. The knobs take info.secondary instead.
  const core::Color second = core::instrument_secondary(ui).value_or(accent);

  core::reference_section(ui, layout.dynamics, kDynamicsTitle, accent, second,
                          [&](gui::Ui& area) { dynamics_section(area, setter, p, accent, secondary); });
  core::reference_section(ui, layout.meters, kMetersTitle, accent, second,
                          [&](gui::Ui& area) { meters_section(area, handles); });
  core::reference_section(ui, layout.timing, kTimingTitle, accent, second,
                          [&](gui::Ui& area) { timing_section(area, setter, p, accent, secondary); });
  core::reference_section(ui, layout.sidechain, kSidechainTitle, accent, second, [&](gui::Ui& area) {
    // The rows wrap in a narrow window; what then no longer fits scrolls.
    const gui::Id window_id = history_window_id(area);
    gui::ScrollArea::vertical().id_salt("bx4-sidechain-rows").auto_shrink(false, false).show(area, [&](gui::Ui& rows) {
      bx4_sidechain_controls(rows, p, setter, *handles.levels);
      bx4_history_controls(rows, setter, p, secondary, *handles.history, window_id);
    });
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Bx4EditorHandles& handles) {
  // The callback holds handles by reference, so it must not outlive this call. It passes on the
  // setter it is given, and ignores the id and bypass arguments because bx4_main_panel gets both
  // itself.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { bx4_main_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::bx4
