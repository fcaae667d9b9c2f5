// The filter type and cut slope choice lists.
#include "brimholt_eq/src/widgets/band_choices.h"

#include "brimholt_eq/src/ui/band_slots.h"

namespace brimholt::eq {

// Lists the values of a band parameter as selectable labels and writes the clicked one through the
// setter. Both lists take their bounds from the parameter's own range, and their result lets a
// calling menu close itself.
bool filter_type_items(gui::Ui& ui, const plugin::ParamSetter& setter, const BandParams& band) {
  bool chosen = false;
  const std::int32_t current = band.type.value();
  for (std::int32_t i = band.type.range().min; i <= band.type.range().max; ++i) {
    if (ui.selectable_label(i == current, std::string(band_type_name(i))).clicked()) {
      gesture_set_plain(setter, band.type, static_cast<float>(i));
      chosen = true;
    }
  }
  return chosen;
}

bool cut_slope_items(gui::Ui& ui, const plugin::ParamSetter& setter, const BandParams& band) {
  bool chosen = false;
  // Read once before the loop, so the highlight stays on one entry for the whole pass.
  const std::int32_t current = band.slope.value();
  for (std::int32_t i = band.slope.range().min; i <= band.slope.range().max; ++i) {
    if (ui.selectable_label(i == current, format_cut_slope(i)).clicked()) {
      gesture_set_plain(setter, band.slope, static_cast<float>(i));
      chosen = true;
    }
  }
  return chosen;
}

}  // namespace brimholt::eq
