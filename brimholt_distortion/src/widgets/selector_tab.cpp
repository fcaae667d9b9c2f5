// The selector tab.
#include "brimholt_distortion/src/widgets/selector_tab.h"

#include "brimholt_core/src/design/palette.h"
#include "brimholt_distortion/src/widgets/param_gesture.h"
#include "framework/gui/widgets.h"

namespace brimholt::distortion {

namespace {
// Draws a button whose look depends on whether the parameter currently equals its value, and sends
// that value when clicked. No selection is stored here, so tabs given the same parameter and
// different values cannot show two selections for one parameter value.
constexpr gui::Color32 kIdleTabFill = gui::Color32::from_rgb(7, 10, 15);
}  // namespace

gui::Response selector_tab(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                           std::int32_t value, std::string_view label) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  // Read before the button handles input, so a click shows in the highlight on the next call at
  // the earliest.
  const bool selected = param.value() == value;
  const gui::Response response = gui::Button(gui::RichText(label).size(15.0f).color(core::palette::kText))
                                     .fill(selected ? accent.scaled(0.3f) : kIdleTabFill)
                                     .stroke({1.2f, selected ? accent : core::palette::kOutline})
                                     .rounding(kSelectorTabRounding)
                                     .min_size(ui.available_size())
                                     .show(ui);
  if (response.clicked()) set_in_gesture(setter, param, static_cast<float>(value));
  return response;
}

}  // namespace brimholt::distortion
