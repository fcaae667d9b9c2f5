// The target notes panel and the scale analysis controls.
#include "brim_tune/src/editor/target_notes.h"

#include <fmt/format.h>

#include <cstddef>

#include "brim_tune/src/editor/param_choice.h"
#include "framework/gui/widgets.h"

namespace brimholt::tune {
namespace {

// Draws the target note controls from the parameters and turns clicks into parameter writes. In a
// frame the mode row comes first, then target_mask works out the lit notes, note_buttons draws
// them and uses the same mask as the base for a click, and the last row shows a result or a help
// text. Picks end in write_mode or write_mode_button, which set the three mode switches together,
// so that no earlier mode stays on beside the new one.
bool lit_button(gui::Ui& ui, std::string_view text, bool lit) {
  return gui::Button(gui::RichText(text)).selected(lit).show(ui).clicked();
}

// The end of a pick of key, scale, notes or a detected scale: chromatic and key / scale as
// given, then the analysis off, in this order of writes.
void write_mode(const plugin::ParamSetter& setter, const TuneParams& p, bool chromatic, bool use_scale) {
  write_switch(setter, p.chromatic, chromatic);
  write_switch(setter, p.use_scale, use_scale);
  // target_mode tests this switch first, so a running analysis remains the reported mode until
  // this write takes effect.
  write_switch(setter, p.scale_detect, false);
}

// A mode button: the analysis off first, then chromatic and key / scale as given.
void write_mode_button(const plugin::ParamSetter& setter, const TuneParams& p, bool chromatic, bool use_scale) {
  write_switch(setter, p.scale_detect, false);
  write_switch(setter, p.chromatic, chromatic);
  write_switch(setter, p.use_scale, use_scale);
}

}  // namespace

TargetMode target_mode(const TuneParams& p) {
  // Several switches can be on at once, for example through automation, and the first one found
  // decides: chromatic and use_scale together give Chromatic. In Analysis none of the three mode
  // buttons is lit.
  if (p.scale_detect.value()) return TargetMode::Analysis;
  if (p.chromatic.value()) return TargetMode::Chromatic;
  if (p.use_scale.value()) return TargetMode::KeyScale;
  return TargetMode::Custom;
}

NoteMask target_mask(const TuneParams& p, const std::optional<DetectedScale>& detected) {
  // A result outranks the mode switches. While the analysis still has none, the mask follows those
  // switches, although target_mode already says Analysis.
  if (detected) return scale_mask(detected->key, detected->scale);
  if (p.chromatic.value()) {
    NoteMask all;
    all.fill(true);
    return all;
  }
  if (p.use_scale.value()) return scale_mask(p.key.value(), p.scale.value());
  NoteMask custom{};
  for (std::size_t i = 0; i < custom.size(); ++i) custom[i] = p.notes[i].get().value();
  return custom;
}

std::string analysis_complete_text(DetectedScale d) {
  // Both values index the name tables unchecked, so the key must be 0 to 11 and the scale below
  // kScaleCount.
  return fmt::format("Analysis complete \u00b7 {} {} is active", kPitchClassNames[static_cast<std::size_t>(d.key)],
                     kScaleNames[static_cast<std::size_t>(d.scale)]);
}

void scale_mode_row(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter, ScaleResult& result) {
  const TargetMode mode = target_mode(p);
  if (lit_button(ui, kChromaticText, mode == TargetMode::Chromatic)) write_mode_button(setter, p, true, false);
  if (lit_button(ui, kKeyScaleText, mode == TargetMode::KeyScale)) write_mode_button(setter, p, false, true);
  if (lit_button(ui, kCustomText, mode == TargetMode::Custom)) write_mode_button(setter, p, false, false);
  ui.separator();
  // The two calls stay separate statements: joined by || a key pick would skip the second call,
  // and the scale drop-down would not be drawn in that frame.
  const bool key_picked = param_choice(ui, setter, p.key, kPitchClassNames);
  const bool scale_picked = param_choice(ui, setter, p.scale, kScaleNames);
  // The picked value has been written by now, so key and scale mode is switched on with the new
  // choice in place.
  if (key_picked || scale_picked) write_mode(setter, p, false, true);
  const bool analysing = p.scale_detect.value();
  if (lit_button(ui, kAnalyzeText, analysing)) {
    // Every analysis starts from no result; stopping one leaves the cell to the engine.
    if (!analysing) result.clear();
    // Without the clear above, detected_scale would decode the previous result as soon as this
    // switch is on.
    write_switch(setter, p.scale_detect, !analysing);
  }
}

void note_buttons(gui::Ui& ui, const NoteMask& mask, const TuneParams& p, const plugin::ParamSetter& setter) {
  // Narrow padding, so that every name fits the fixed button width.
  ui.spacing_mut().button_padding.x = 4.0f;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const bool clicked = gui::Button(gui::RichText(kPitchClassNames[i]))
                             .selected(mask[i])
                             .min_size({kNoteButtonWidth, kNoteButtonHeight})
                             .show(ui)
                             .clicked();
    if (!clicked) continue;
    // Writes the whole set, not just the clicked note, because the shown mask may come from
    // another mode: in chromatic mode a click on C# stores the other eleven notes as on and C# as
    // off.
    for (std::size_t n = 0; n < mask.size(); ++n) write_switch(setter, p.notes[n], n == i ? !mask[n] : mask[n]);
    write_mode(setter, p, false, false);
  }
}

void analysis_result_row(gui::Ui& ui, DetectedScale detected, const TuneParams& p, const plugin::ParamSetter& setter) {
  ui.label(gui::RichText(analysis_complete_text(detected)));
  if (ui.button(gui::RichText(kAdoptText)).clicked()) {
    // Key and scale go first, so that they already hold the detected pair when write_mode leaves
    // the analysis for key and scale mode.
    write_param(setter, p.key, static_cast<float>(detected.key));
    write_param(setter, p.scale, static_cast<float>(detected.scale));
    write_mode(setter, p, false, true);
  }
}

void target_notes_panel(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter, ScaleResult& result,
                        const std::optional<DetectedScale>& detected) {
  ui.horizontal_wrapped([&](gui::Ui& row) { scale_mode_row(row, p, setter, result); });
  // Taken after the mode row and before the note buttons; being a copy, it does not change while a
  // click rewrites the notes.
  const NoteMask mask = target_mask(p, detected);
  ui.horizontal_wrapped([&](gui::Ui& row) { note_buttons(row, mask, p, setter); });
  if (detected) {
    ui.horizontal_wrapped([&](gui::Ui& row) { analysis_result_row(row, *detected, p, setter); });
  } else {
    // With the analysis on, this branch means that no usable result was read at the start of the
    // frame.
    ui.label(gui::RichText(p.scale_detect.value() ? kListeningHelp : kTargetHelp));
  }
}

}  // namespace brimholt::tune
