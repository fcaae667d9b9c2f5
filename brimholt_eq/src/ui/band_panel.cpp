// The band strip, the band panel and the frequency entry.
#include "brimholt_eq/src/ui/band_panel.h"

#include <algorithm>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/rotary_knob.h"
#include "brimholt_core/src/design/toggle_button.h"
#include "brimholt_eq/src/ui/band_slots.h"
#include "brimholt_eq/src/widgets/band_list.h"
#include "framework/gui/containers.h"
#include "framework/gui/widgets.h"

namespace brimholt::eq {

namespace {

using core::Color;

constexpr Color kSoloColor = core::palette::kEmphasis;
constexpr Color kDynamicColor = core::palette::kAlert;

constexpr std::string_view kDynamicHint = "Dynamic EQ is available for bell and shelf filters.";
constexpr std::string_view kFrequencyHint =
    "One domain for graph, drag and numeric entry: 10 Hz to min(22 kHz, 0.499 \u00D7 host sample rate). "
    "Out-of-domain host automation at low host rates is clamped by DSP, never wrapped.";
constexpr std::string_view kSlopeHint =
    "1 / 2 / 4 real cascaded second-order sections. Q sets resonance of each section; it is not slope. Repeated "
    "sections retain their combined cutoff attenuation.";
constexpr std::string_view kAppliedHint =
    "Stereo-linked band-energy detection; 10 ms attack / 120 ms release. Signed range is added above threshold, "
    "reaching its maximum 12 dB above threshold.";

// A row in the main direction the enclosing layout prefers, items aligned to the top.
gui::Layout row_layout(const gui::Ui& ui) {
  return ui.layout().prefer_right_to_left() ? gui::Layout::right_to_left(gui::Align::Min)
                                            : gui::Layout::left_to_right(gui::Align::Min);
}

}  // namespace

// Adding 0.0f turns a negative zero into a positive one, so a zero offset reads "+0.00 dB" and not
// "-0.00 dB". The format forces a sign: -6 gives "Applied: -6.00 dB".
std::string applied_offset_text(float offset_db) { return fmt::format("Applied: {:+.2f} dB", offset_db + 0.0f); }

// Edits a local copy of the shown frequency and returns the response of the whole column, so hover
// text the caller attaches belongs to label and field together.
gui::Response frequency_entry(gui::Ui& ui, float displayed_hz, float top_frequency_hz,
                              const plugin::ParamSetter& setter, const BandParams& band) {
  return ui
      .vertical([&](gui::Ui& col) {
        col.label("Frequency");
        float value = displayed_hz;
        // The band index is part of the id, so the fields of two bands don't share widget state
        // when the selection moves.
        const gui::Response drag = gui::DragValue(&value)
                                       .range(band.freq.range().min, top_frequency_hz)
                                       .speed(1.0f)
                                       .suffix(" Hz")
                                       .id(gui::Id("eq-band-frequency").with(static_cast<std::uint64_t>(band.index())))
                                       .show(col);
        // Writes only after an edit. The shown value may be a clamped one, and drawing it must not
        // overwrite the stored frequency.
        if (drag.changed()) gesture_set_plain(setter, band.freq, value);
      })
      .response;
}

// Shows the first selected band, or a hint when nothing is selected. Values are read from the
// parameters on every call and edits go out through the setter, so the panel keeps no copy of its
// own.
void band_panel(gui::Ui& ui, BandSelection& selection, const EqParams& params, const plugin::ParamSetter& setter,
                Color primary, Color secondary, float top_frequency_hz,
                const std::array<float, kBandCount>& dynamic_offsets_db) {
  const std::optional<std::size_t> first = selection.first();
  if (!first) {
    ui.label(gui::RichText(kBandPanelHint).small());
    return;
  }
  const std::size_t s = *first;
  // Guards the array lookups by slot below, both the band and its dynamic offset; an index of 12
  // or more draws nothing.
  if (s >= EqParams::kBands) return;
  const BandParams& band = params.bands[s];
  // Read once for both rows, so a type picked in the list below changes the available controls on
  // the next call.
  const std::int32_t type = band.type.value();
  const bool dynamics_allowed = type_allows_dynamics(type);

  // Header row.
  ui.horizontal_wrapped([&](gui::Ui& row) {
    row.strong(fmt::format("BAND {}", s + 1));
    core::toggle_button(row, setter, band.enable, primary);
    core::toggle_button(row, setter, band.solo, kSoloColor);
    gui::ComboBox::from_id(gui::Id("eq-band-type"))
        .selected_text(std::string(band_type_name(type)))
        .show_ui(row, [&](gui::Ui& list) { filter_type_items(list, setter, band); });
    if (row.button("Delete band").clicked()) {
      // The rest of this call still draws the deleted slot. That works because s is a copy and
      // band refers to a fixed array element, so neither depends on the selection entry erased
      // here.
      delete_band(params, setter, s);
      selection.erase(s);
    }
    gui::Response dynamic_scope =
        row.add_enabled_ui(dynamics_allowed,
                           [&](gui::Ui& scope) { core::toggle_button(scope, setter, band.dynamic, kDynamicColor); })
            .response;
    // The explanation matters most while the toggle is disabled, so it shows then too.
    dynamic_scope.on_hover_text(kDynamicHint).on_disabled_hover_text(kDynamicHint);
  });

  // Controls row.
  ui.with_layout(row_layout(ui), [&](gui::Ui& row) {
    // Limits only what is shown: with a top of 15968 Hz, a stored 18000 Hz appears as 15968.
    // std::clamp needs ordered bounds, so the top must not be below the parameter's 10 Hz minimum.
    const float displayed = std::clamp(band.freq.value(), band.freq.range().min, top_frequency_hz);
    frequency_entry(row, displayed, top_frequency_hz, setter, band).on_hover_text(kFrequencyHint);
    core::rotary_knob(row, setter, band.gain, primary, kBandKnobDiameter);
    core::rotary_knob(row, setter, band.q, secondary, kBandKnobDiameter);
    if (is_cut_type_value(type)) {
      gui::ComboBox::from_id(gui::Id("eq-cut-slope"))
          .selected_text(format_cut_slope(band.slope.value()))
          .show_ui(row, [&](gui::Ui& list) { cut_slope_items(list, setter, band); })
          .response.on_hover_text(kSlopeHint);
    }
    // Both conditions are needed: a band can keep its dynamic switch on after changing to a type
    // without dynamics, and the knobs must then stay hidden.
    if (band.dynamic.value() && dynamics_allowed) {
      core::rotary_knob(row, setter, band.threshold, secondary, kBandKnobDiameter);
      core::rotary_knob(row, setter, band.range, kDynamicColor, kBandKnobDiameter);
      row.label(gui::RichText(applied_offset_text(dynamic_offsets_db[s])).monospace()).on_hover_text(kAppliedHint);
    }
  });
}

// Draws the band list and the panel side by side and returns the panel's height alone; the list is
// given all the available height, so it would say nothing about what the controls need. The list
// runs first, so a selection it changes is already in force when the panel reads it.
float band_strip(gui::Ui& ui, const BandPanelInputs& in) {
  float panel_height = 0.0f;
  ui.with_layout(row_layout(ui), [&](gui::Ui& strip) {
    strip.allocate_ui_with_layout(
        {kBandListMinWidth, strip.available_height()}, gui::Layout::top_down(gui::Align::Min),
        [&](gui::Ui& column) { band_list(column, in.visible_bands, in.params, in.primary, in.selection, in.setter); });
    const gui::Rect used = strip
                               .vertical([&](gui::Ui& panel) {
                                 band_panel(panel, in.selection, in.params, in.setter, in.primary, in.secondary,
                                            in.top_frequency_hz, in.dynamic_offsets_db);
                               })
                               .response.rect;
    // A rect that is not finite or is negative counts as height 0, so the caller never gets a NaN
    // or infinity to lay out with.
    panel_height = used.is_finite_non_negative() ? used.height() : 0.0f;
  });
  return panel_height;
}

}  // namespace brimholt::eq
