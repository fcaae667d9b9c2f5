// The noise suppressor's signal view: the newest 2048 records of the signal history as a
// signed amplitude scope at a fixed ±1 FS, a left and a right lane (aligned dry input,
// audible output and their difference), and the broadband gain-reduction strip below
// (0 dB at its top, 40 dB at its bottom), under the history legend and the span label.
// [gui thread]
#pragma once

#include <functional>
#include <string>

#include "brimholt_bx4/src/shared/signal_history.h"
#include "framework/gui/ui.h"

namespace brimholt::noise {

inline constexpr float kSignalViewMinHeight = 200.0f;

// "L / R independent · 46.4 ms · signed linear amplitude": the span of 2048 records at the
// history's rate.
std::string signal_span_label(float sample_rate_hz);

// One frame of the view, filling the available space (at least 200 px high). When the
// writer overtakes every copy of the history, only the legend and the label are drawn.
// `between` runs inside each copy of the history (tests put a writer there).
void reduction_signal_view(gui::Ui& ui, const bx4::SignalHistory& history, const std::function<void()>& between = {});

}  // namespace brimholt::noise
