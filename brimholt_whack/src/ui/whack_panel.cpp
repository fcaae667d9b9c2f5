// The transient shaper editor's main panel.
#include "brimholt_whack/src/ui/whack_panel.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"

namespace brimholt::whack {

WhackPanelLayout whack_panel_layout(gui::Rect panel) {
  const float x0 = panel.left();
  const float y0 = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  WhackPanelLayout l;
  l.attack_sustain = gui::Rect::from_ltrb(x0, y0, x0 + 0.32f * w, y0 + 0.64f * h);
  l.signal = gui::Rect::from_ltrb(x0 + 0.33f * w, y0, x0 + w, y0 + 0.64f * h);
  l.envelope = gui::Rect::from_ltrb(x0, y0 + 0.66f * h, x0 + 0.54f * w, y0 + 0.92f * h);
  l.detection = gui::Rect::from_ltrb(x0 + 0.55f * w, y0 + 0.66f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// Two knobs share the width left after the one gap between them: 300 wide with a spacing of 8
// gives 146 each, while 400 gives 196, cut to 174.
float amount_knob_diameter(float available_width, float item_spacing) {
  const float fit = (available_width - item_spacing) / 2.0f;
  // std::clamp would pass a NaN straight through, as its comparisons are all false, so NaN is
  // swapped for the full diameter first. A negative fit from a very narrow section ends at the
  // minimum.
  return std::clamp(std::isnan(fit) ? kAmountKnobDiameter : fit, core::kKnobMinDiameter, kAmountKnobDiameter);
}

void choice_row(gui::Ui& ui, const plugin::IntParam& param, const std::array<std::string_view, 3>& labels,
                const plugin::ParamSetter& setter) {
  // Read once ahead of the row, so the three buttons are compared with the same value even if a
  // click changes the parameter partway through.
  const std::int32_t value = param.value();
  ui.horizontal_wrapped([&](gui::Ui& row) {
    row.label(param.name());
    for (std::size_t k = 0; k < labels.size(); ++k) {
      if (row.selectable_label(value == static_cast<std::int32_t>(k), labels[k]).clicked()) {
        // Begin and end bracket the change so that the host can treat it as one edit; the index
        // goes through the parameter's own range because the setter takes a normalized value.
        // Label order therefore has to follow value order.
        setter.begin_set_parameter(param);
        setter.set_parameter_normalized(param, param.range().normalize(static_cast<std::int32_t>(k)));
        setter.end_set_parameter(param);
      }
    }
  });
}

void shape_choice_rows(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params) {
  choice_row(ui, params.attack_shape, kAttackShapeLabels, setter);
  choice_row(ui, params.sustain_shape, kSustainShapeLabels, setter);
}

gui::Response guard_choice_row(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params) {
  // The column gives the name and its buttons one common response, so the hover text belongs to
  // the whole group and not to a single button.
  gui::Response group =
      ui.vertical([&](gui::Ui& column) { choice_row(column, params.guard, kGuardLabels, setter); }).response;
  group.on_hover_text(kGuardHoverText);
  return group;
}

void attack_sustain_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                          core::Color primary) {
  // Measured before the row opens, so the width is that of the whole section and both knobs get
  // the same diameter.
  const float diameter = amount_knob_diameter(ui.available_width(), ui.style().spacing.item_spacing.x);
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, params.attack, primary, diameter);
    core::rotary_knob(row, setter, params.sustain, primary, diameter);
  });
}

gui::Response delta_toggle(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params) {
  gui::Response r = core::toggle_button(ui, setter, params.delta, kDeltaColor);
  r.on_hover_text(kDeltaHoverText);
  return r;
}

void envelope_shape_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                             core::Color secondary) {
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, params.attack_duration, secondary, kDetailKnobDiameter);
    core::rotary_knob(row, setter, params.sustain_duration, secondary, kDetailKnobDiameter);
    // The nested column stacks the two choice rows beside the knobs; drawn straight into the row
    // they would continue sideways.
    row.vertical([&](gui::Ui& column) { shape_choice_rows(column, setter, params); });
  });
}

void detection_finish_controls(gui::Ui& ui, const plugin::ParamSetter& setter, const WhackParams& params,
                               core::Color secondary) {
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, params.sensitivity, secondary, kDetailKnobDiameter);
    core::rotary_knob(row, setter, params.mix, secondary, kDetailKnobDiameter);
    core::rotary_knob(row, setter, params.output, secondary, kDetailKnobDiameter);
    guard_choice_row(row, setter, params);
  });
}

WhackPanelLayout whack_editor_panel(gui::Ui& ui, const core::ProductInfo& info, std::string_view product_id,
                                    const plugin::ParamSetter& setter, WhackEditorState& state) {
  const WhackParams& params = *state.params;
  core::editor_header(ui, info, product_id, setter, params.bypass);
  core::header_measurement(ui, *state.readout);

  // The header and measurement have to come before this call, since the rectangle is taken from
  // the space they leave. Everything below is placed inside it.
  const WhackPanelLayout layout = whack_panel_layout(core::allocate_plot_rect(ui, kPanelHeight));
  const core::Color accent = ui.visuals().selection.stroke.color;
  // Falls back to the accent when no secondary colour is stored. These two colour the section
  // frames, while the knobs take theirs from the product record.
  const core::Color second = core::read_instrument_secondary(ui).value_or(accent);

  core::reference_section(ui, layout.attack_sustain, kAttackSustainTitle, accent, second, [&](gui::Ui& section) {
    attack_sustain_knobs(section, setter, params, info.primary);
    section.add_space(kDeltaRowGap);
    delta_toggle(section, setter, params);
  });
  // The view's storage lives in the editor state, so the same block is reused from frame to frame.
  core::reference_section(ui, layout.signal, kSignalTitle, accent, second,
                          [&state](gui::Ui& section) { pulse::waveform_view(section, *state.waveform, *state.view); });
  core::reference_section(ui, layout.envelope, kEnvelopeTitle, accent, second,
                          [&](gui::Ui& section) { envelope_shape_controls(section, setter, params, info.secondary); });
  core::reference_section(ui, layout.detection, kDetectionTitle, accent, second, [&](gui::Ui& section) {
    detection_finish_controls(section, setter, params, info.secondary);
  });

  core::output_footer(ui, layout.footer, *state.readout);
  return layout;
}

}  // namespace brimholt::whack
