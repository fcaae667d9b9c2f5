// The band strip under the response plot: on the left the BANDS column (the band list), on
// the right the controls of the one selected band (the lowest slot in the selection): its
// title, Enable, Solo, filter type, Delete and Dynamic in a header row, then frequency entry,
// Gain and Q knobs, the cut slope for the cut types and, for a dynamic shelf or bell, the
// Threshold and Range knobs with the applied offset. Every change is one gesture through the
// setter; the panel never moves a band between slots.
//
// Controls by type: the slope drop-down only for the cuts (0, 4); the Dynamic toggle is always
// shown but enabled only for the shelves and the bell (1, 2, 3); Threshold, Range and
// "Applied: " only while `dynamic` is on for a type that allows it (a band whose `dynamic` is
// on for another type keeps the parameter as it is).
//
// [gui thread] Keeps no state of its own; the drop-downs keep their open state under their
// ids ("eq-band-type", "eq-cut-slope"; one band panel per editor). Parameters are read
// through their current values, never the smoothed ones.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "brimholt_core/src/design/color.h"
#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/widgets/band_choices.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

inline constexpr float kBandKnobDiameter = 68.0f;
inline constexpr std::string_view kBandPanelHint =
    "Use + Add Band, double-click the plot, or right-click to add a band.";

// What the main panel hands the band strip each frame. The references must outlive the call.
struct BandPanelInputs {
  std::size_t visible_bands;  // min(active_bands_count, 12)
  const EqParams& params;     // read directly; written only through the setter
  const plugin::ParamSetter& setter;
  core::Color primary;                                 // the product's primary colour
  core::Color secondary;                               // the product's secondary colour
  BandSelection& selection;                            // written: a band deleted here leaves it
  float top_frequency_hz;                              // at least 499
  std::array<float, kBandCount> dynamic_offsets_db{};  // applied offsets copied for this frame
};

// The strip: a 132-wide column with the band list, then the band panel, side by side (right
// to left when the enclosing layout prefers it), filling the space it is given. Returns the
// height the band panel's rows took (the header row grows a row where it wraps).
float band_strip(gui::Ui& ui, const BandPanelInputs& inputs);

// The selected band's controls, or the hint text when the selection is empty; nothing for a
// selected slot above 11.
void band_panel(gui::Ui& ui, BandSelection& selection, const EqParams& params, const plugin::ParamSetter& setter,
                core::Color primary, core::Color secondary, float top_frequency_hz,
                const std::array<float, kBandCount>& dynamic_offsets_db);

// The labelled frequency entry: "Frequency" over a drag value on `displayed_hz` (the band's
// frequency clamped to 10..top), range 10..top, 1 per point, " Hz". Only a change the user
// makes writes `freq` (one gesture), so a host value above the top frequency stays until
// edited. Returns the whole block's response.
gui::Response frequency_entry(gui::Ui& ui, float displayed_hz, float top_frequency_hz,
                              const plugin::ParamSetter& setter, const BandParams& band);

// "Applied: " and the offset with an explicit sign and two decimals, then " dB".
std::string applied_offset_text(float offset_db);

}  // namespace brimholt::eq
