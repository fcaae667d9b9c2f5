// The standard plot well of every product plot (dark rounded field, outline, 8 x 4 grid) and
// the allocation of a plot area with a height floor. [gui thread]
#pragma once

#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// The smallest height `allocate_plot_rect` gives a plot, in points.
inline constexpr float kMinPlotHeight = 100.0f;

// Paints the plot well over `rect`: the rounded fill, its outline, seven vertical lines at
// eighths of the width and three horizontal lines at quarters of the height.
void plot_grid(const gui::Painter& painter, gui::Rect rect);

// Allocates (hover sensing only) a rectangle of the full available width and the height
// max(min(desired, available height), 100); a NaN desired height counts as the available
// height.
gui::Rect allocate_plot_rect(gui::Ui& ui, float desired_height);

}  // namespace brimholt::core
