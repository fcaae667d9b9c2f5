// The band context menu (opened from a band chip or from a band handle of the response plot)
// and the body of the response plot's context menu. Both draw items into a menu the caller
// has opened; every parameter write is one complete gesture through the setter.
// [gui thread]
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "brimholt_eq/src/lib/eq_params.h"
#include "brimholt_eq/src/ui/band_selection.h"
#include "brimholt_eq/src/widgets/plot_geometry.h"
#include "framework/gui/geometry.h"
#include "framework/gui/id.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::eq {

// GUI memory written by the response plot on a right-click and read by its menu: the band
// under the pointer (std::optional<std::size_t>, none on empty plot space) and the pointer
// position (std::optional<gui::Vec2>).
inline constexpr std::string_view kContextTargetKey = "eq-context-target";
inline constexpr std::string_view kContextPositionKey = "eq-context-position";
gui::Id context_target_id();
gui::Id context_position_id();

// The items of band `slot`'s menu (callers pass 0..11): the title "Band n"; "Enabled" and
// "Solo frequency region" (each click toggles the parameter); the "Filter type" submenu (a
// choice sets `type` and closes the menu); for the cut types the "Cut slope" submenu (sets
// `slope`, closes); "Dynamic EQ" (toggles `dynamic`; enabled only for the shelves and the
// bell); a separator and "Delete band" (deletes the band, closes the menu). Choosing the
// value already held still sends its gesture. Returns true only in the frame "Delete band"
// was clicked.
bool band_menu(gui::Ui& ui, const EqParams& params, const plugin::ParamSetter& setter, std::size_t slot);

// What the response plot hands its context menu.
struct PlotContextMenu {
  const EqParams& params;
  const plugin::ParamSetter& setter;
  BandSelection& selection;  // written: a deleted band leaves it, a new band becomes it
  PlotGeometry geometry;     // the plot's response rectangle and top frequency
  gui::Id target_id;         // where the plot stored the band under the pointer
  gui::Id position_id;       // where the plot stored the pointer position
};

// The plot menu's body: with a stored target band, that band's menu (removing it from the
// selection when deleted); on empty space one button "Add bell band" (enabled while a slot
// is vacant) that adds a Bell at the stored position's frequency and gain, selects only it,
// and closes the menu (also when no band could be added or no position is stored).
void plot_context_menu(gui::Ui& ui, const PlotContextMenu& context);

}  // namespace brimholt::eq
