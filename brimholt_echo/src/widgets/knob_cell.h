// A design-system knob centred in a rectangle of the echo's panel grid (float parameters and
// the division enum alike). [gui thread]
#pragma once

#include "brimholt_core/src/design/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::echo {

// Runs rotary_knob for `param` in a top-down child area over `rect`, centred both ways.
void knob_cell(gui::Ui& ui, gui::Rect rect, const plugin::ParamSetter& setter, const plugin::Param& param,
               core::Color color, float diameter);

}  // namespace brimholt::echo
