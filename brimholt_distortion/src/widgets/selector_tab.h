// One tab of a row that picks one value of an integer parameter (the model and the
// character): a button filling the given area, corner radius 9, 15 px label. The tab of the
// parameter's current value is filled with the accent at 30 % and outlined in the accent;
// the others are dark with the outline colour. A click sets the tab's value as one complete
// gesture, also when it is already selected. [gui thread]
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::distortion {

inline constexpr float kSelectorTabRounding = 9.0f;

gui::Response selector_tab(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                           std::int32_t value, std::string_view label);

}  // namespace brimholt::distortion
