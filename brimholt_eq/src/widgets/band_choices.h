// The two choice lists of a band, shared by the band panel's drop-downs and the band menu's
// submenus: the six filter types and the three cut slopes. Choosing an entry is one gesture
// that sets the parameter, also when the entry is the value already held. [gui thread]
#pragma once

#include <cstdint>
#include <string>

#include "brimholt_eq/src/lib/eq_params.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

// Six selectable entries "Low Cut / High-pass" .. "Notch", the current `type` shown selected.
// Returns whether an entry was chosen this frame (the parameter is then already set).
bool filter_type_items(gui::Ui& ui, const plugin::ParamSetter& setter, const BandParams& band);

// Three selectable entries "12 dB/oct", "24 dB/oct", "48 dB/oct", the current `slope` shown
// selected. Returns whether an entry was chosen this frame.
bool cut_slope_items(gui::Ui& ui, const plugin::ParamSetter& setter, const BandParams& band);

// Whether a band type value allows dynamics (the two shelves and the bell), and whether it
// is a cut (low or high).
constexpr bool type_allows_dynamics(std::int32_t type) {
  return type == static_cast<std::int32_t>(BandType::LowShelf) || type == static_cast<std::int32_t>(BandType::Bell) ||
         type == static_cast<std::int32_t>(BandType::HighShelf);
}
constexpr bool is_cut_type_value(std::int32_t type) {
  return type == static_cast<std::int32_t>(BandType::LowCut) || type == static_cast<std::int32_t>(BandType::HighCut);
}

}  // namespace brimholt::eq
