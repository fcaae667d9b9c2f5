// The advanced and monitor section.
#include "brim_tune/src/editor/advanced_monitor.h"

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "framework/gui/containers.h"

namespace brimholt::tune {
namespace {

// Two lines side by side when they fit the width, else one under the other, each wrapped at
// the width.
void monitor_lines(gui::Ui& ui, const std::string& first, const std::string& second) {
  const gui::FontId font = ui.style().font(gui::TextStyle::Body);
  // Both texts are measured in the Body font before anything is laid out, with one item spacing
  // added for the gap between the two labels in a row. Texts of 180 and 300 with a spacing of 8
  // need 488.
  const float width = ui.ctx().fonts().text_size(first, font).x + ui.style().spacing.item_spacing.x +
                      ui.ctx().fonts().text_size(second, font).x;
  // An exact fit still counts as fitting, so a width of 488 takes the single row and 487 stacks
  // the lines.
  if (width <= ui.available_width()) {
    ui.horizontal([&](gui::Ui& row) {
      row.label(gui::RichText(first));
      row.label(gui::RichText(second));
    });
    return;
  }
  ui.label(gui::RichText(first));
  ui.label(gui::RichText(second));
}

}  // namespace

std::string pdc_text(const PitchSnapshot& s) {
  return fmt::format("PDC {:.2f} ms \u00b7 {} samples", s.latency_ms, s.latency_samples);
}

// The periodicity is held as a fraction and shown as a whole percentage: 0.874 becomes 87.4 and
// prints as 87%. It is not clamped here, so a value above 1 would read as more than 100%.
std::string tracker_text(const PitchSnapshot& s) {
  return fmt::format("Tracker source {} \u00b7 periodicity {:.0f}%", s.tracker_left ? "Left" : "Right",
                     s.periodicity * 100.0f);
}

std::string analysis_delay_text(const PitchSnapshot& s) {
  return fmt::format("Analysis history + scheduling {:.1f} ms (calculated, separate from PDC)", s.analysis_ms);
}

// The groups hold pointers into p, not copies, so p must outlive the returned array. The number
// after each knob list must match the list's length, because the panel dereferences that many
// entries.
std::array<KnobGroup, 4> knob_groups(const TuneParams& p) {
  return {{
      {"Expression",
       {&p.flex_tune, &p.humanize, &p.hold},
       3,
       "Flex-Tune keeps intentional detuning near a note. Humanize slows sustained-note correction after 200 ms. "
       "Hold bridges detector gaps, followed by a 20 ms release."},
      {"Voice \u00b7 formants / transpose",
       {&p.formant, &p.transpose},
       2,
       "Duration-preserving realtime pitch shifting with spectral-envelope preservation. Formant shifts the envelope "
       "independently; transpose is applied after correction."},
      {"Vibrato / modulation",
       {&p.vibrato_depth, &p.vibrato_rate, &p.vibrato_delay, &p.mod_pitch_amt, &p.mod_amplitude, &p.mod_formant_amt},
       6,
       "Depth/rate/delay shape the continuous LFO; destination amounts route it to pitch, amplitude and formants."},
      {"Processing / output",
       {&p.lookahead, &p.mix, &p.output},
       3,
       "Lookahead changes decision timing inside a fixed 100 ms input buffer, plus grain and STFT delays. Lookahead 0 "
       "is not zero latency. Mix, Bypass and Delta use aligned dry audio. Predicted pitch is not an independent "
       "output measurement."},
  }};
}

void advanced_monitor_panel(gui::Ui& ui, const TuneParams& p, const plugin::ParamSetter& setter,
                            const PitchSnapshot& snapshot, core::Color primary) {
  core::toggle_button(ui, setter, p.delta, core::palette::kAlert);
  ui.label(gui::RichText(pdc_text(snapshot))).on_hover_text(kPdcHoverText);
  monitor_lines(ui, tracker_text(snapshot), analysis_delay_text(snapshot));
  // The array is built anew on each call, and the range-for keeps that temporary alive until the
  // loop ends. The lambdas below capture group by reference and rely on this.
  for (const KnobGroup& group : knob_groups(p)) {
    gui::CollapsingHeader(gui::RichText(group.title)).show(ui, [&](gui::Ui& body) {
      body.horizontal_wrapped([&](gui::Ui& row) {
        // Stops at count rather than at the capacity of knobs: Expression sets three entries, so i
        // runs over 0, 1 and 2.
        for (std::size_t i = 0; i < group.count; ++i)
          core::rotary_knob(row, setter, *group.knobs[i], primary, kGroupKnobDiameter);
      });
      // Added to body, not row, so the help text follows the whole block of knobs instead of
      // wrapping in among them.
      body.label(gui::RichText(group.help));
    });
  }
}

}  // namespace brimholt::tune
