// A numeric field bound to one float parameter, 88 x 20 px: shows the parameter's value
// limited to [minimum, maximum] with a suffix, changes by `speed` per point of horizontal
// drag (one host gesture from drag start to drag stop) and takes a typed value after a
// click (Enter or a click elsewhere commits, Escape cancels), which is sent as a gesture of
// its own. The drag value and the entry text live in the GUI memory under ids derived from
// the UI's id and the parameter. [gui thread]
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/gui/id.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::distortion {

inline constexpr float kDragFieldWidth = 88.0f;
inline constexpr float kDragFieldHeight = 20.0f;

// The field's id in `ui`.
gui::Id param_drag_field_id(const gui::Ui& ui, const plugin::Param& param);

// The number as the field shows it: decimals from the speed (0 at 1 and above, 1 at 0.1, 2
// at 0.01), then the suffix.
std::string drag_field_text(float value, float speed, std::string_view suffix);

// A typed entry: white space and the trimmed suffix at its end are ignored; none when the
// rest is not a finite decimal number.
std::optional<float> parse_drag_field_text(std::string_view text, std::string_view suffix);

// The field. changed() in frames in which it set the parameter.
gui::Response param_drag_field(gui::Ui& ui, const plugin::ParamSetter& setter, const plugin::FloatParam& param,
                               float minimum, float maximum, float speed, std::string_view suffix);

}  // namespace brimholt::distortion
