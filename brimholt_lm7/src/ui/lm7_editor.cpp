/*
 * Lays out and draws the whole editor anew each frame. editor_frame_hook enters the product frame,
 * whose content callback runs lm7_main_panel; that draws the header, takes one rectangle for the
 * rest, splits it with lm7_panel_layout and fills each card through a callback. Cards get the
 * setter for edits and read live figures from the records in the handles, which must therefore all
 * be non-null. Knob sizes are worked out from the room left in a card at the moment its row is
 * drawn, so the order of the calls inside a card affects the sizes.
 */
#include "brimholt_lm7/src/ui/lm7_editor.h"

#include <algorithm>
#include <initializer_list>

#include <fmt/format.h>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_lm7/src/ui/detector_controls.h"
#include "brimholt_lm7/src/ui/transfer_curve.h"
#include "framework/gui/containers.h"
#include "framework/plugin/plugin.h"

namespace brimholt::lm7 {

namespace {

constexpr float kRowGap = 8.0f;
constexpr float kSelectorRowHeight = 28.0f;  // the detector row, reserved above the knobs

// A row of knobs of one colour, as large as `nominal` where the area has room for it and for
// `below` more pixels under the row.
void knob_row(gui::Ui& area, const plugin::ParamSetter& setter, std::initializer_list<const plugin::Param*> params,
              core::Color color, float nominal, float below) {
  // The room is measured here, after earlier rows have taken theirs. Subtracting `below` makes
  // this row shrink early, so that what follows it still fits.
  const float d = fitted_knob_diameter(nominal, static_cast<int>(params.size()), area.available_width(),
                                       area.available_height() - below, area.style().spacing.item_spacing.x);
  area.horizontal([&](gui::Ui& row) {
    for (const plugin::Param* p : params) core::rotary_knob(row, setter, *p, color, d);
  });
}

// Card contents that scroll where a small window leaves them too little room.
template <class F>
void scrolled(gui::Ui& area, std::string_view salt, F&& f) {
  // The salt tells the scroll areas apart, so each card needs its own. With shrinking off on both
  // axes, the area keeps the card's full size even when its contents are small.
  gui::ScrollArea::vertical().id_salt(salt).auto_shrink(false, false).show(area, std::forward<F>(f));
}

void transfer_card(gui::Ui& area, const plugin::ParamSetter& setter, const Lm7Params& p, core::Color primary,
                   core::Color secondary) {
  scrolled(area, "lm7-transfer", [&](gui::Ui& ui) {
    lm7_detector_controls(ui, setter, p, secondary);
    ui.add_space(kRowGap);
    // Height the knee row will need: its nominal 64 px diameter, the labels and one item gap. The
    // threshold row gives up this much, so the large knobs shrink before the small ones are pushed
    // out of view.
    const float second_row = kKneeKnobDiameter + core::kKnobLabelsHeight + ui.style().spacing.item_spacing.y;
    knob_row(ui, setter, {&p.threshold, &p.ratio}, primary, kThresholdKnobDiameter, second_row);
    knob_row(ui, setter, {&p.knee, &p.lookahead}, secondary, kKneeKnobDiameter, 0.0f);
  });
}

void timing_card(gui::Ui& area, const plugin::ParamSetter& setter, const Lm7EditorHandles& h, core::Color primary,
                 core::Color secondary) {
  const Lm7Params& p = *h.params;
  scrolled(area, "lm7-timing", [&](gui::Ui& ui) {
    // The reserve is kept free under the knobs for the gain reduction line drawn after them. With
    // 320 px of width and 8 px gaps, four knobs get (320 - 24) / 4 = 74 px each, just under the
    // nominal 76.
    const float d = fitted_knob_diameter(kTimingKnobDiameter, 4, ui.available_width(),
                                         ui.available_height() - kSelectorRowHeight, ui.style().spacing.item_spacing.x);
    ui.horizontal([&](gui::Ui& row) {
      core::rotary_knob(row, setter, p.attack, secondary, d);
      core::rotary_knob(row, setter, p.release, secondary, d);
      core::rotary_knob(row, setter, p.makeup, primary, d);
      core::rotary_knob(row, setter, p.mix, primary, d);
    });
    // A single figure for display; nothing else is read on the strength of it, so a relaxed load
    // is enough.
    ui.label(gain_reduction_readout(h.gain_reduction->db.load(std::memory_order_relaxed)));
  });
}

}  // namespace

Lm7PanelLayout lm7_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  // At the full height of 740 px the upper cards are 429.2 px high, the lower ones 236.8 px and
  // the footer 44.4 px. Offsets are added to x0 and y0, so the area need not start at the origin.
  Lm7PanelLayout l;
  l.transfer = gui::Rect::from_ltrb(x0, y0, x0 + 0.32f * w, y0 + 0.58f * h);
  l.curve = gui::Rect::from_ltrb(x0 + 0.33f * w, y0, x0 + 0.65f * w, y0 + 0.58f * h);
  l.signal = gui::Rect::from_ltrb(x0 + 0.66f * w, y0, x0 + w, y0 + 0.58f * h);
  l.timing = gui::Rect::from_ltrb(x0, y0 + 0.60f * h, x0 + 0.32f * w, y0 + 0.92f * h);
  l.sidechain = gui::Rect::from_ltrb(x0 + 0.33f * w, y0 + 0.60f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

std::string gain_reduction_readout(float gain_reduction_db) {
  return fmt::format("Gain reduction {:.1f} dB", gain_reduction_db);
}

float fitted_knob_diameter(float nominal, int count, float width, float height, float spacing) {
  // Guards the division below; without knobs there is nothing to fit.
  if (count <= 0) return nominal;
  // Only the gaps between knobs count, so `count` knobs have count - 1 of them.
  const float by_width = (width - spacing * static_cast<float>(count - 1)) / static_cast<float>(count);
  const float by_height = height - core::kKnobLabelsHeight;
  // The smaller of the two limits wins. Where even the smallest knob does not fit, or a limit is
  // negative, the result is still the minimum and the row overflows. The upper bound is raised to
  // the minimum because std::clamp needs its bounds in order when `nominal` is smaller.
  return std::clamp(std::min(by_width, by_height), core::kKnobMinDiameter, std::max(nominal, core::kKnobMinDiameter));
}

void lm7_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                    const Lm7EditorHandles& handles) {
  const Lm7Params& p = *handles.params;
  // Header and loudness readout come before the allocation below, so the cards get the space that
  // remains under them.
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  const Lm7PanelLayout layout = lm7_panel_layout(core::allocate_plot_rect(ui, kMainPanelHeight));

  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;
  // Two colour pairs are in use: the product's primary and secondary go to the controls inside the
  // cards, while the accent and the instrument's secondary go to the section frames. Without an
  // instrument secondary the accent serves for both.
  const core::Color accent = ui.visuals().selection.stroke.color;
  const core::Color second = core::instrument_secondary(ui).value_or(accent);

  core::reference_section(ui, layout.transfer, kTransferTitle, accent, second,
                          [&](gui::Ui& area) { transfer_card(area, setter, p, primary, secondary); });
  core::reference_section(ui, layout.curve, kCurveTitle, accent, second,
                          [&](gui::Ui& area) { transfer_curve_view(area, p, setter); });
  core::reference_section(ui, layout.signal, kSignalTitle, accent, second, [&](gui::Ui& area) {
    bx4::compressor_history_view(area, *handles.history, bx4::Compressor::Detailed, p.threshold, setter)
        .on_hover_text(kHistoryHover);
  });
  core::reference_section(ui, layout.timing, kTimingTitle, accent, second,
                          [&](gui::Ui& area) { timing_card(area, setter, handles, primary, secondary); });
  core::reference_section(ui, layout.sidechain, kSidechainTitle, accent, second, [&](gui::Ui& area) {
    scrolled(area, "lm7-sidechain", [&](gui::Ui& rows) {
      lm7_sidechain_controls(rows, p, setter, *handles.detector, secondary);
      lm7_sidechain_knobs(rows, p, setter, secondary);
    });
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const Lm7EditorHandles& handles) {
  // The panel uses the product info and the setter passed to the callback, not the outer setter.
  // The two unnamed arguments are ignored, since the panel reaches the bypass parameter through
  // the handles.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter,
                                 const plugin::BoolParam&) { lm7_main_panel(content, info, content_setter, handles); });
}

}  // namespace brimholt::lm7
