/*
 * Builds the tuner's editor and draws its panel from the current parameter values each frame.
 * create_tuner_editor passes the handles to the framework, whose frame callback runs
 * editor_frame_hook, and the product frame there calls main_panel. The header takes its space
 * first, then the remaining panel rectangle is cut into sections that are filled one by one.
 * Controls write through the parameter setter, while the reset button raises requests on the
 * shared capture and the readout. The handles' params, readout and shared pointers must be set by
 * the caller, as they are used without a null check.
 */
#include "brimholt_tuner/src/lib/tuner_editor.h"

#include <algorithm>
#include <functional>

#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_effects/src/lib/choice_dropdown.h"
#include "brimholt_tuner/src/lib/tuner_plugin.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/plugin/plugin.h"

namespace brimholt::tuner {
namespace {

// Full size of a detection knob; the row starts to shrink once two of these and the gap no longer
// fit.
constexpr float kKnobDiameter = 156.0f;
constexpr float kSourceGap = 30.0f;

// A section's content, scrolling when the section is too short for it, so every control
// stays reachable in a small window.
void scrolling(gui::Ui& ui, const std::function<void(gui::Ui&)>& body) {
  // With auto_shrink off in both directions the area fills its section even when the content is
  // smaller.
  gui::ScrollArea::vertical().id_salt("section-scroll").auto_shrink(false, false).show(ui, body);
}

void detection_section(gui::Ui& ui, const TunerParams& p, const plugin::ParamSetter& setter, core::Color primary) {
  // In a section narrower than the row (a small window) the two knobs shrink together, not
  // below the knob's smallest size.
  const float gap = ui.style().spacing.item_spacing.x;
  // The scale at which two knobs and the gap fill the width. With a gap of 8 and 268 px available
  // it is 260 / 312 = 0.833, giving knobs of 130 px.
  const float fit = (ui.available_size().x - gap) / (2.0f * kKnobDiameter);
  // The upper bound stops growth at 156 px in a wide section. std::clamp needs its lower bound to
  // be no greater than 1, so core::kKnobMinDiameter must not exceed kKnobDiameter.
  const float diameter = kKnobDiameter * std::clamp(fit, core::kKnobMinDiameter / kKnobDiameter, 1.0f);
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.reference, primary, diameter);
    core::rotary_knob(row, setter, p.window, primary, diameter);
  });
  ui.add_space(kSourceGap);
  effects::choice_dropdown(ui, setter, p.source, "Source");
}

void measurement_section(gui::Ui& ui, TunerEditorHandles& h, const plugin::ParamSetter& setter, core::Color secondary) {
  const TunerParams& p = *h.params;
  ui.horizontal([&](gui::Ui& row) {
    core::toggle_button(row, setter, p.freeze, secondary).on_hover_text(kFreezeHoverText);
    // One click raises both requests, since analysis and meters keep separate histories; dropping
    // either would leave half of what the label promises undone.
    if (row.button(gui::RichText(kResetText)).clicked()) {
      h.shared->request_reset();
      h.readout->request_reset();
    }
    // The status follows bypass alone; freeze leaves the active text in place.
    row.label(gui::RichText(p.bypass.value() ? kPausedText : kActiveText)).on_hover_text(kStatusHoverText);
  });
}

}  // namespace

// Everything scales with the panel and no section has a minimum here. A 1000 by 500 panel at the
// origin gives detection 310 by 350, pitch from x = 320, measurement from y = 360 to 460 and the
// footer from 470 to 500.
TunerPanelLayout tuner_panel_layout(gui::Rect panel) {
  const float x = panel.left();
  const float y = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  TunerPanelLayout l;
  l.detection = gui::Rect::from_ltrb(x, y, x + 0.31f * w, y + 0.7f * h);
  l.pitch = gui::Rect::from_ltrb(x + 0.32f * w, y, x + w, y + 0.7f * h);
  l.measurement = gui::Rect::from_ltrb(x, y + 0.72f * h, x + w, y + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x, y + 0.94f * h, x + w, y + h);
  return l;
}

void main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter, TunerEditorHandles& h) {
  const TunerParams& p = *h.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *h.readout);
  // Allocated after the two header calls, so the sections start below what those have placed.
  const TunerPanelLayout layout = tuner_panel_layout(core::allocate_plot_rect(ui, kPanelHeightLimit));
  const core::Color accent = ui.visuals().selection.stroke.color;
  // Falls back to the accent when the theme supplies no secondary colour.
  const core::Color second = core::instrument_secondary(ui).value_or(accent);

  core::reference_section(ui, layout.detection, kDetectionTitle, accent, second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { detection_section(area, p, setter, info.primary); });
  });
  core::reference_section(ui, layout.pitch, kPitchTitle, accent, second, [&](gui::Ui& card) {
    // Freeze and bypass are merged into one flag, so either of them alone has the same effect on
    // the view's settings.
    h.view->ui(card, *h.shared, analysis_settings(p, p.freeze.value() || p.bypass.value()));
  });
  core::reference_section(ui, layout.measurement, kMeasurementTitle, accent, second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { measurement_section(area, h, setter, info.secondary); });
  });
  core::output_footer(ui, layout.footer, *h.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, TunerEditorHandles& h) {
  // The panel uses the setter the frame hands back. The id and bypass arguments stay unnamed
  // because main_panel gets both for itself.
  core::product_frame(
      ui, plugin::product_description().id, setter, h.params->bypass,
      [&h](gui::Ui& content, const core::ProductInfo& info, std::string_view, const plugin::ParamSetter& content_setter,
           const plugin::BoolParam&) { main_panel(content, info, content_setter, h); });
}

std::unique_ptr<plugin::Editor> create_tuner_editor(TunerEditorHandles handles) {
  // A view supplied by the caller is kept; main_panel dereferences it, so it has to exist before
  // the first frame.
  if (!handles.view) handles.view = std::make_unique<analysis::AnalysisView>(kKind);
  // Copied out before the call below: argument evaluation order is not fixed, so reading
  // handles.params next to std::move(handles) could find it already moved from.
  std::shared_ptr<plugin::EditorState> size = handles.params->editor_state;
  return gui::create_editor<TunerEditorHandles>(
      std::move(size), std::move(handles),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, TunerEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::tuner
