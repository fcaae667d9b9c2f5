/*
 * Centres a knob with its labels by adding half the spare height above it, while the child layout
 * centres it across; without spare height it starts at the top.
 */
#include "brimholt_echo/src/widgets/knob_cell.h"

#include <cmath>

#include "brimholt_core/src/design/rotary_knob.h"

namespace brimholt::echo {

void knob_cell(gui::Ui& ui, gui::Rect rect, const plugin::ParamSetter& setter, const plugin::Param& param,
               core::Color color, float diameter) {
  gui::Ui cell = ui.child_ui(rect, gui::Layout::top_down(gui::Align::Center), "knob-cell");
  const float height = std::fmax(diameter, core::kKnobMinDiameter) + core::kKnobLabelsHeight;
  const float above = (rect.height() - height) / 2.0f;
  if (above > 0.0f) cell.add_space(above);
  core::rotary_knob(cell, setter, param, color, diameter);
}

}  // namespace brimholt::echo
