// The "OUTPUT" strip along the bottom of a product editor: the delivered stereo true peak as
// text and as two horizontal bars (left above right) on a fixed -60 ... 0 dBTP scale, in the
// design-system accent. It paints into the rectangle the product gives it (compact below
// 50 px of height, tall from 50 px) and allocates no space of its own.
// [gui thread] The two true-peak words are read once per frame without locks.
#pragma once

#include <string>

#include "brimholt_core/src/meter/meter_readout.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// Footers this high or higher use the tall layout.
inline constexpr float kFooterTallHeight = 50.0f;

// The value text: the larger of the two true peaks (a NaN side is ignored) with its sign,
// followed by " dBTP".
std::string output_footer_text(float true_peak_left_db, float true_peak_right_db);

// The fraction of a bar filled by a true peak: (v + 60) / 60 clamped to [0, 1]; 0 for NaN
// and infinite values.
float output_footer_fraction(float true_peak_db);

// The footer over `rect`, with its hover text.
void output_footer(gui::Ui& ui, gui::Rect rect, const MeterReadout& readout);

}  // namespace brimholt::core
