/*
 * Draws the gate's panel anew each frame and binds its controls to the shared parameters.
 * editor_frame_hook is the entry: it runs gate_main_panel inside the product frame, which draws
 * the header and readout, reserves one area, splits it with gate_panel_layout and fills the
 * sections through callbacks. Knobs are sized per row: knob_row takes the smaller of the legible
 * diameter and the height left, then fitted_knob_diameter holds that to the width. These functions
 * keep no state of their own between frames.
 */
#include "brimholt_gate/src/ui/gate_editor.h"

#include <algorithm>
#include <cmath>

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
#include "brimholt_effects/src/lib/signal_detail_window.h"
#include "framework/plugin/plugin.h"

namespace brimholt::gate {

namespace {

constexpr core::Color kDeltaColor = core::palette::kAlert;  // every editor's delta colour
constexpr float kSmallestKnob = 52.0f;                      // the knob's own smallest width

// The diameter at which a small knob shows its whole name under the dial (its name field
// is the dial's width less 4 px, in the 12 px face), or `nominal` when that is wider.
float legible_knob_diameter(const gui::Ui& ui, std::initializer_list<const plugin::Param*> params, float nominal) {
  if (nominal >= core::kKnobLargeDiameter) return nominal;
  float widest = 0.0f;
  for (const plugin::Param* p : params)
    widest = std::fmax(widest, ui.ctx().fonts().text_size(p->name(), gui::FontId::proportional(12.0f)).x);
  // The 6 px cover the 4 px the name field loses plus 2 px to spare. The cap stays 1 px under the
  // large diameter, so a long name never turns a small knob into a large one.
  return std::clamp(widest + 6.0f, nominal, core::kKnobLargeDiameter - 1.0f);
}

// A row of knobs of one colour, as large as `nominal` where the row fits, and no taller than
// the space left below it (a knob is its diameter plus its two label lines high).
void knob_row(gui::Ui& ui, const plugin::ParamSetter& setter, std::initializer_list<const plugin::Param*> params,
              core::Color color, float nominal) {
  // Measured on the outer ui before the row opens, so it is the height left under any row already
  // drawn in the section.
  const float height_room = ui.available_height() - core::kKnobLabelsHeight;
  ui.horizontal([&](gui::Ui& row) {
    // A section with no height left gives 0 here rather than a negative size; fitted_knob_diameter
    // then raises it to the smallest width, so a very low section is overrun instead of losing its
    // knobs.
    const float wanted = std::fmin(legible_knob_diameter(row, params, nominal), std::fmax(height_room, 0.0f));
    const float d = fitted_knob_diameter(wanted, static_cast<int>(params.size()), row.available_width(),
                                         row.style().spacing.item_spacing.x);
    for (const plugin::Param* p : params) core::rotary_knob(row, setter, *p, color, d);
  });
}

}  // namespace

GatePanelLayout gate_panel_layout(gui::Rect area) {
  const float x0 = area.left();
  const float y0 = area.top();
  const float w = area.width();
  const float h = area.height();
  GatePanelLayout l;
  // The fractions leave gutters of 0.01 of the width between columns and 0.02 of the height
  // between rows: in a 1000 x 740 area, shape ends at 320 and signal starts at 330, while the
  // upper row ends at 488.4 and the lower starts at 503.2.
  l.shape = gui::Rect::from_ltrb(x0, y0, x0 + 0.32f * w, y0 + 0.66f * h);
  l.signal = gui::Rect::from_ltrb(x0 + 0.33f * w, y0, x0 + w, y0 + 0.66f * h);
  l.timing = gui::Rect::from_ltrb(x0, y0 + 0.68f * h, x0 + 0.48f * w, y0 + 0.92f * h);
  l.detector = gui::Rect::from_ltrb(x0 + 0.49f * w, y0 + 0.68f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// The title given here has to stay the one gate_main_panel passes for the signal section, or the
// id no longer leads to the window's flag.
gui::Id signal_detail_open_id() { return core::reference_section_id("").with("signal-detail-window"); }

float fitted_knob_diameter(float nominal, int count, float width, float spacing) {
  if (count <= 0) return nominal;
  // A row of n knobs has n - 1 gaps: two knobs in 258 px with 8 px spacing get (258 - 8) / 2 = 125
  // px each. Three in 100 px would get 28 and are raised to 52, so that row is wider than its
  // section. The early return for no knobs also keeps the division from running on zero.
  const float fit = (width - spacing * static_cast<float>(count - 1)) / static_cast<float>(count);
  return std::fmax(std::fmin(fit, nominal), kSmallestKnob);
}

void gate_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                     const GateEditorHandles& handles) {
  GateParams& p = *handles.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *handles.readout);
  const GatePanelLayout layout = gate_panel_layout(core::allocate_plot_rect(ui, kMainSectionHeight));

  const core::Color primary = info.primary;
  const core::Color secondary = info.secondary;
  // Section accents fall back to the primary colour when the instrument defines no second one; the
  // knobs use info.secondary regardless.
  const core::Color second = core::instrument_secondary(ui).value_or(primary);

  core::reference_section(ui, layout.shape, kShapeTitle, primary, second, [&](gui::Ui& area) {
    knob_row(area, setter, {&p.threshold, &p.range}, primary, kShapeKnobDiameter);
    knob_row(area, setter, {&p.ratio, &p.output}, secondary, kShapeSecondRowDiameter);
  });
  core::reference_section(ui, layout.signal, "", primary, second, [&](gui::Ui& area) {
    // The window gets the same threshold parameter as the knob above, so dragging a guide and
    // turning the knob edit one value.
    effects::signal_detail_window(*handles.lanes, area, kDetectorLaneLabels, &p.threshold, setter,
                                  area.available_height());
  });
  core::reference_section(ui, layout.timing, kTimingTitle, primary, second, [&](gui::Ui& area) {
    knob_row(area, setter, {&p.attack, &p.hold, &p.release}, secondary, kTimingKnobDiameter);
  });
  core::reference_section(ui, layout.detector, kDetectorTitle, primary, second, [&](gui::Ui& area) {
    area.horizontal([&](gui::Ui& row) {
      core::toggle_button(row, setter, p.delta, kDeltaColor);
      core::toggle_button(row, setter, p.external, primary);
    });
    area.label(kDetectorNote).on_hover_text(kDetectorHoverText);
  });
  core::output_footer(ui, layout.footer, *handles.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const GateEditorHandles& handles) {
  // The callback leaves the frame's title and bypass arguments unused, because the panel reads
  // bypass from the handles. They are captured by reference, so the callback must not outlive this
  // call.
  core::product_frame(ui, plugin::product_description().id, setter, handles.params->bypass,
                      [&handles](gui::Ui& content, const core::ProductInfo& info, std::string_view,
                                 const plugin::ParamSetter& content_setter, const plugin::BoolParam&) {
                        gate_main_panel(content, info, content_setter, handles);
                      });
}

}  // namespace brimholt::gate
