// A labelled drop-down over an integer parameter whose values index a list of names: the
// closed face shows the name of the current value ("Unknown" when the value has no name),
// the list offers the names in order, and choosing an entry other than the current one sets
// the parameter to that entry's index as one complete gesture (begin, set normalised, end).
// Choosing the current entry sends nothing. [gui thread]
#pragma once

#include <span>
#include <string_view>

#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::effects {

// The face text for `value`: names[value], or "Unknown" outside the list. `names` are
// the caller's (usually literals); they need only outlive the call.
std::string_view choice_name(std::span<const std::string_view> names, int value);

// A horizontal row: `label`, then the drop-down. The drop-down's id is the row's UI id
// combined with the label, so drop-downs with different labels in one UI keep apart.
void choice_dropdown(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                     std::string_view label, std::span<const std::string_view> names);

// The same over an enumeration: its variant names are the list.
void choice_dropdown(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::EnumParam& param,
                     std::string_view label);

// The same widget under the name some editors use for it.
inline void choice_selector(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::IntParam& param,
                            std::string_view label, std::span<const std::string_view> names) {
  choice_dropdown(ui, setter, param, label, names);
}

}  // namespace brimholt::effects
