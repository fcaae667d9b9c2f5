// The pitch corrector's editor frame and main panel.
#include "brim_tune/src/editor/tune_editor.h"

#include <algorithm>
#include <functional>

#include "brim_tune/src/editor/advanced_monitor.h"
#include "brim_tune/src/editor/pitch_display.h"
#include "brim_tune/src/editor/target_notes.h"
#include "brimholt_core/src/design/editor_header.h"
#include "brimholt_core/src/design/editor_memory.h"
#include "brimholt_core/src/design/history_plot.h"
#include "brimholt_core/src/design/loudness_readout.h"
#include "brimholt_core/src/design/output_footer.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/design/product_frame.h"
#include "brimholt_core/src/design/reference_section.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/theme.h"
#include "framework/gui/containers.h"
#include "framework/gui/editor.h"
#include "framework/plugin/plugin.h"

namespace brimholt::tune {
namespace {

// A section's content scrolling when the section is too short for it, so every control
// stays reachable in a small window.
void scrolling(gui::Ui& ui, const std::function<void(gui::Ui&)>& body) {
  // The content must be added to the Ui that `body` receives, not to `ui`, or it would not scroll.
  gui::ScrollArea::vertical().id_salt("section-scroll").auto_shrink(false, false).show(ui, body);
}

void correction_section(gui::Ui& ui, const TuneParams& p, const TuneDisplay& display, const plugin::ParamSetter& setter,
                        core::Color primary) {
  // In a section narrower than the row (a small window) the three knobs shrink together, not
  // below the knob's smallest size.
  const float gap = ui.style().spacing.item_spacing.x;
  // The share of full size at which three knobs and two gaps fill the width. With a gap of 8 px,
  // 484 px gives 1 and 250 px gives 0.5, a diameter of 78 px if the minimum allows it.
  const float fit = (ui.available_width() - 2.0f * gap) / (3.0f * kCorrectionKnobDiameter);
  // The upper bound of 1 stops a wide section from enlarging the knobs; the lower one also catches
  // a negative `fit`, when the gaps alone exceed the width. std::clamp needs its bounds in order,
  // so kKnobMinDiameter must not exceed kCorrectionKnobDiameter.
  const float diameter =
      kCorrectionKnobDiameter * std::clamp(fit, core::kKnobMinDiameter / kCorrectionKnobDiameter, 1.0f);
  ui.horizontal([&](gui::Ui& row) {
    core::rotary_knob(row, setter, p.retune_speed, primary, diameter).on_hover_text(kRetuneSpeedHoverText);
    core::rotary_knob(row, setter, p.note_transition, primary, diameter).on_hover_text(kNoteTransitionHoverText);
    core::rotary_knob(row, setter, p.correction_amount, primary, diameter).on_hover_text(kCorrectionAmountHoverText);
  });
  // The history is read straight from the shared record; it is not part of the frame's snapshot.
  core::history_plot(ui, display.history);
}

}  // namespace

TunePanelLayout tune_panel_layout(gui::Rect panel) {
  const float x = panel.left();
  const float y = panel.top();
  const float w = panel.width();
  const float h = panel.height();
  TunePanelLayout l;
  // The fractions leave gaps of 1% of the width between neighbours and 2% of the height between
  // rows. For a panel of 1000 x 700 at the origin, the upper row spans y 0 to 434 with the split
  // at x 430 and 440, the lower row spans 448 to 644 with the split at 670 and 680, and the footer
  // takes 658 to 700. A changed edge needs its neighbour changed too.
  l.correction = gui::Rect::from_ltrb(x, y, x + 0.43f * w, y + 0.62f * h);
  l.detection = gui::Rect::from_ltrb(x + 0.44f * w, y, x + w, y + 0.62f * h);
  l.target_notes = gui::Rect::from_ltrb(x, y + 0.64f * h, x + 0.67f * w, y + 0.92f * h);
  l.advanced = gui::Rect::from_ltrb(x + 0.68f * w, y + 0.64f * h, x + w, y + 0.92f * h);
  l.footer = gui::Rect::from_ltrb(x, y + 0.94f * h, x + w, y + h);
  return l;
}

void tune_main_panel(gui::Ui& ui, const core::ProductInfo& info, const plugin::ParamSetter& setter,
                     const TuneEditorHandles& h, const PitchSnapshot& snapshot,
                     const std::optional<DetectedScale>& detected) {
  const TuneParams& p = *h.params;
  core::editor_header(ui, info, plugin::product_description().id, setter, p.bypass);
  core::header_measurement(ui, *h.readout);
  // Allocated after the header calls, so the panel gets its space from what they leave in `ui`;
  // the sections are then placed by rectangle.
  const TunePanelLayout layout = tune_panel_layout(core::allocate_plot_rect(ui, kPanelHeightLimit));
  const core::Color primary = info.primary;
  // Falls back to the primary colour when there is no secondary one.
  const core::Color second = core::instrument_secondary(ui).value_or(primary);

  core::reference_section(ui, layout.correction, kCorrectionTitle, primary, second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { correction_section(area, p, *h.display, setter, primary); });
  });
  // Not wrapped in scrolling, unlike the other three: pitch_display takes the whole available
  // space and places its content relative to that rectangle.
  core::reference_section(ui, layout.detection, kDetectionTitle, primary, second,
                          [&](gui::Ui& card) { pitch_display(card, snapshot, primary); });
  core::reference_section(ui, layout.target_notes, kTargetNotesTitle, primary, second, [&](gui::Ui& card) {
    // The result cell is handed over as a mutable reference, because starting an analysis clears
    // it.
    scrolling(card, [&](gui::Ui& area) { target_notes_panel(area, p, setter, *h.scale_result, detected); });
  });
  core::reference_section(ui, layout.advanced, kAdvancedTitle, primary, second, [&](gui::Ui& card) {
    scrolling(card, [&](gui::Ui& area) { advanced_monitor_panel(area, p, setter, snapshot, primary); });
  });
  core::output_footer(ui, layout.footer, *h.readout);
}

void editor_frame_hook(gui::Ui& ui, const plugin::ParamSetter& setter, const TuneEditorHandles& h) {
  // Both values are read before anything is drawn, so the panels agree within a frame. A click
  // that changes scale_detect therefore affects `detected` from the next frame on.
  const PitchSnapshot snapshot = pitch_snapshot(*h.display);
  const std::optional<DetectedScale> detected = detected_scale(h.scale_result->load(), h.params->scale_detect.value());
  // The content callback captures the locals above by reference, so it must run within this call
  // and not be kept. The main panel takes the bypass parameter from the handles, which is why the
  // one passed in stays unnamed.
  core::product_frame(
      ui, plugin::product_description().id, setter, h.params->bypass,
      [&](gui::Ui& content, const core::ProductInfo& info, std::string_view, const plugin::ParamSetter& content_setter,
          const plugin::BoolParam&) { tune_main_panel(content, info, content_setter, h, snapshot, detected); });
}

std::unique_ptr<plugin::Editor> create_tune_editor(TuneEditorHandles handles) {
  // Copied out before the call below: the order in which arguments are evaluated is not fixed, so
  // reading handles.params beside std::move(handles) could find it already emptied. `params` must
  // not be null here.
  std::shared_ptr<plugin::EditorState> size = handles.params->editor_state;
  // The handles move into the editor, which passes them back as `h` for each frame; the callbacks
  // capture nothing, so they depend on no local of this function.
  return gui::create_editor<TuneEditorHandles>(
      std::move(size), std::move(handles),
      [](gui::Context& ctx) { core::install_theme(ctx, plugin::product_description().id); },
      [](gui::Ui& ui, const plugin::ParamSetter& setter, plugin::KeyboardPolicySlot&, TuneEditorHandles& h) {
        editor_frame_hook(ui, setter, h);
      });
}

}  // namespace brimholt::tune
