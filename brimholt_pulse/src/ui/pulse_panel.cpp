// The tremolo editor's main panel.
#include "brimholt_pulse/src/ui/pulse_panel.h"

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

namespace brimholt::pulse {

namespace {

// One selectable button per label in a wrapping row after `caption`; a click sets the
// parameter to the button's index, as one gesture, also when it is already selected.
template <std::size_t N>
void selector_row(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::Param& param, std::string_view caption,
                  const std::array<std::string_view, N>& labels, int selected) {
  // Labels must match the parameter's variants in number and order, because the position alone
  // decides what a click stores.
  ui.horizontal_wrapped([&](gui::Ui& row) {
    row.label(caption);
    for (std::size_t i = 0; i < N; ++i) {
      if (row.selectable_label(static_cast<int>(i) == selected, labels[i]).clicked()) {
        setter.begin_set_parameter(param);
        // Maps the index evenly onto [0, 1]: Quarter, index 2 of 7, becomes 2 / 6 = 0.333, and
        // Square, index 2 of 3, becomes 1. N must be at least 2, or the division is 0 / 0.
        setter.set_parameter_normalized(param, static_cast<float>(i) / static_cast<float>(N - 1));
        setter.end_set_parameter(param);
      }
    }
  });
}

}  // namespace

// All areas are fractions of the panel, with gaps of 1% of the width and 2% of the height. For
// 1000 by 500 at the origin, rhythm spans x 0 to 320 and signal 330 to 1000, both y 0 to 320; the
// lower row runs from y 330 to 460, split at x 630 and 640, and the footer from 470 to 500.
PulsePanelLayout pulse_panel_layout(gui::Rect panel) {
  const float x0 = panel.left();
  const float y0 = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  PulsePanelLayout l;
  l.rhythm = gui::Rect::from_ltrb(x0, y0, x0 + 0.32f * w, y0 + 0.64f * h);
  l.signal = gui::Rect::from_ltrb(x0 + 0.33f * w, y0, x0 + w, y0 + 0.64f * h);
  l.division = gui::Rect::from_ltrb(x0, y0 + 0.66f * h, x0 + 0.63f * w, y0 + 0.92f * h);
  l.stereo = gui::Rect::from_ltrb(x0 + 0.64f * w, y0 + 0.66f * h, x0 + w, y0 + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x0, y0 + 0.94f * h, x0 + w, y0 + h);
  return l;
}

// Folds an unknown index to 0, the same rule process applies through division_of, so the
// highlighted button is the division the engine plays.
int selected_division(int value) { return value >= 1 && value <= 6 ? value : 0; }
// Matches shape_of in the same way: any index other than 1 or 2 highlights Sine.
int selected_shape(int value) { return value == 1 || value == 2 ? value : 0; }

float rhythm_knob_diameter(float available_width, float item_spacing) {
  // Two knobs and the one gap between them share the row: a width of 200 with a spacing of 8
  // leaves 96 for each, before the limits apply.
  const float fit = (available_width - item_spacing) / 2.0f;
  // NaN is replaced before the clamp, since its comparisons are all false and std::clamp would
  // pass it through. A negative fit, from a row narrower than the gap, ends at the minimum
  // diameter, so the knobs may then overrun the width.
  return std::clamp(std::isnan(fit) ? kRhythmKnobDiameter : fit, core::kKnobMinDiameter, kRhythmKnobDiameter);
}

void rate_knob(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary,
               bool sync_on, float diameter) {
  // The knob is disabled while Sync is on, because the LFO then follows the host's beat grid
  // rather than this rate.
  ui.add_enabled_ui(!sync_on,
                    [&](gui::Ui& scope) { core::rotary_knob(scope, setter, params.rate, primary, diameter); });
}

void rhythm_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary) {
  const bool sync_on = params.sync.value();
  // Measured on the outer `ui` before the row opens, so both knobs get the same diameter; inside
  // the row, the first knob would already have used up part of the width.
  const float diameter = rhythm_knob_diameter(ui.available_width(), ui.style().spacing.item_spacing.x);
  ui.horizontal([&](gui::Ui& row) {
    rate_knob(row, setter, params, primary, sync_on, diameter);
    core::rotary_knob(row, setter, params.depth, primary, diameter);
  });
}

void sync_row(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params, core::Color primary) {
  ui.horizontal([&](gui::Ui& row) {
    core::toggle_button(row, setter, params.delta, kDeltaColor);
    core::toggle_button(row, setter, params.sync, primary).on_hover_text(kSyncHoverText);
  });
}

void division_selector(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params) {
  selector_row(ui, setter, params.division, "Beat division", kDivisionLabels,
               selected_division(params.division.value()));
}

void shape_selector(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params) {
  selector_row(ui, setter, params.shape, "LFO shape", kShapeLabels, selected_shape(params.shape.value()));
}

void stereo_output_knobs(gui::Ui& ui, const plugin::ParamSetter& setter, const PulseParams& params,
                         core::Color secondary) {
  ui.horizontal([&](gui::Ui& row) {
    // These knobs have a fixed diameter and, unlike the rhythm knobs, don't shrink with the
    // available width.
    core::rotary_knob(row, setter, params.stereo_phase, secondary, kStereoKnobDiameter)
        .on_hover_text(kStereoPhaseHoverText);
    core::rotary_knob(row, setter, params.output, secondary, kStereoKnobDiameter);
  });
}

SectionColors section_colors(const gui::Ui& ui) {
  const core::Color accent = ui.visuals().selection.stroke.color;
  // Without a stored secondary color, the accent serves for both, so callers always get two usable
  // colors.
  return {accent, core::read_instrument_secondary(ui).value_or(accent)};
}

PulsePanelLayout pulse_panel(gui::Ui& ui, const core::ProductInfo& info, std::string_view product_id,
                             const plugin::ParamSetter& setter, PulseEditorState& state) {
  const PulseParams& params = *state.params;
  // The header and its measurement are drawn before the plot area is allocated, so they take their
  // place in the layout first.
  core::editor_header(ui, info, product_id, setter, params.bypass);
  core::header_measurement(ui, *state.readout);

  // One block of fixed height is reserved, and every section below is placed in a rectangle cut
  // from it; heights in the layout therefore scale with kPanelHeight.
  const PulsePanelLayout layout = pulse_panel_layout(core::allocate_plot_rect(ui, kPanelHeight));
  const auto [accent, second] = section_colors(ui);
  const core::Color primary = info.primary;

  core::reference_section(ui, layout.rhythm, kRhythmTitle, accent, second, [&](gui::Ui& section) {
    rhythm_knobs(section, setter, params, primary);
    section.add_space(kSyncRowGap);
    sync_row(section, setter, params, primary);
  });
  // The view gets the shared ring to read from and the editor's own storage to copy into, so
  // drawing never writes to the frames the audio thread fills.
  core::reference_section(ui, layout.signal, kSignalTitle, accent, second,
                          [&state](gui::Ui& section) { waveform_view(section, *state.waveform, *state.view); });
  core::reference_section(ui, layout.division, kDivisionTitle, accent, second, [&](gui::Ui& section) {
    division_selector(section, setter, params);
    shape_selector(section, setter, params);
  });
  // Two secondary colors meet here: the section frame uses `second` from the UI, with its accent
  // fallback, while the knobs use the product's own info.secondary.
  core::reference_section(ui, layout.stereo, kStereoTitle, accent, second,
                          [&](gui::Ui& section) { stereo_output_knobs(section, setter, params, info.secondary); });

  core::output_footer(ui, layout.footer, *state.readout);
  // The rectangles are returned so that the caller can tell where each section was placed.
  return layout;
}

}  // namespace brimholt::pulse
