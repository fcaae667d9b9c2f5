// The pill-shaped on/off button of a boolean parameter: a filled or hollow dot and the
// parameter's display name in the caller's colour, a click toggles the parameter as one
// host-visible gesture, and the standard parameters explain themselves in a tooltip.
// [gui thread] The value is read from the parameter and changed only through the setter.
#pragma once

#include <string>
#include <string_view>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::core {

// The caption: "●" when on, "○" when off, two spaces, the display name.
std::string toggle_caption(std::string_view display_name, bool on);

// The tooltip chosen by the display name after ASCII lower-casing: "delta" and "bypass" are
// explained (bypass differently in an analysis editor), any other name is shown unchanged.
std::string toggle_tooltip(std::string_view display_name, bool analysis_editor);

// The button. On: caption in `color`, fill `color` scaled by 0.12, outline `color` scaled by
// 0.6; off: the theme's muted caption, dark fill and outline. A click (pointer or keyboard)
// begins a gesture, sets 1.0 when the parameter was off and 0.0 when it was on, and ends it.
// Returns the response with the tooltip attached.
gui::Response toggle_button(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::BoolParam& param,
                            Color color);

}  // namespace brimholt::core
