// The band menu and the response plot's context menu.
#include "brimholt_eq/src/widgets/band_menu.h"

#include <fmt/format.h>

#include "brimholt_eq/src/ui/band_slots.h"
#include "brimholt_eq/src/widgets/band_choices.h"

namespace brimholt::eq {

namespace {

// Builds the menu for one band and the menu of the plot, which reuses the first when a band was
// under the pointer. The plot menu takes its target and position from GUI memory, so they have to
// be stored before it is drawn. A true result from the band menu tells the caller to drop that
// slot from its selection.
constexpr std::string_view kDynamicHint = "Bell and shelf filters: signed gain range above the band-energy threshold.";

}  // namespace

gui::Id context_target_id() { return gui::Id(kContextTargetKey); }
gui::Id context_position_id() { return gui::Id(kContextPositionKey); }

bool band_menu(gui::Ui& ui, const EqParams& params, const plugin::ParamSetter& setter, std::size_t slot) {
  const BandParams& band = params.bands[slot];
  ui.strong(fmt::format("Band {}", slot + 1));
  if (ui.selectable_label(band.enable.value(), "Enabled").clicked())
    gesture_set_bool(setter, band.enable, !band.enable.value());
  if (ui.selectable_label(band.solo.value(), "Solo frequency region").clicked())
    gesture_set_bool(setter, band.solo, !band.solo.value());
  ui.menu_button("Filter type", [&](gui::Ui& sub) {
    if (filter_type_items(sub, setter, band)) sub.close_menu();
  });
  // One read decides both items below, so they agree within a frame: a low cut gets the slope
  // submenu and a disabled "Dynamic EQ", a bell the reverse, and a notch neither slope nor
  // dynamics.
  const std::int32_t type = band.type.value();
  if (is_cut_type_value(type)) {
    ui.menu_button("Cut slope", [&](gui::Ui& sub) {
      if (cut_slope_items(sub, setter, band)) sub.close_menu();
    });
  }
  gui::Response dynamic = ui.add_enabled_ui(type_allows_dynamics(type), [&](gui::Ui& u) {
                              return u.selectable_label(band.dynamic.value(), "Dynamic EQ");
                            }).inner;
  // The hint also shows while the item is disabled, which is when it explains why.
  dynamic.on_hover_text(kDynamicHint).on_disabled_hover_text(kDynamicHint);
  if (dynamic.clicked()) gesture_set_bool(setter, band.dynamic, !band.dynamic.value());
  ui.separator();
  if (ui.button("Delete band").clicked()) {
    delete_band(params, setter, slot);
    ui.close_menu();
    return true;
  }
  return false;
}

void plot_context_menu(gui::Ui& ui, const PlotContextMenu& context) {
  const auto target = ui.memory().get_or<std::optional<std::size_t>>(context.target_id, std::nullopt);
  // `band_menu` indexes the bands without a check of its own, so the stored slot is tested here.
  // An out-of-range value is treated like empty plot space.
  if (target && *target < EqParams::kBands) {
    if (band_menu(ui, context.params, context.setter, *target)) context.selection.erase(*target);
    return;
  }
  const bool vacant = find_vacant_slot(context.params).has_value();
  const gui::Response add = ui.add_enabled_ui(vacant, [](gui::Ui& u) { return u.button("Add bell band"); }).inner;
  if (!add.clicked()) return;
  // The stored position is used because the pointer is over the button by the time it is clicked.
  const auto position = ui.memory().get_or<std::optional<gui::Vec2>>(context.position_id, std::nullopt);
  if (position) {
    const PlotGeometry& g = context.geometry;
    const AddedBand added =
        add_bell_band(context.params, context.setter, g.frequency_of_x(position->x), g.response_db_of_y(position->y));
    // The slot is dereferenced only after a successful add; otherwise the selection stays as it
    // was.
    if (added.added) context.selection.set_only(*added.slot);
  }
  ui.close_menu();
}

}  // namespace brimholt::eq
