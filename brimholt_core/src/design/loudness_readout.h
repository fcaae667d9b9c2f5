// The loudness and true-peak readout of every product editor: momentary, short-term and
// integrated loudness and the left / right true peak of the output meter, with a Reset that
// clears the meter. `header_measurement` draws it as a compact row inside the header when the
// header has published its meter rectangle this frame, otherwise as a small framed panel
// (`meter_panel`) in the current layout. A Reset click only raises the readout's reset
// request; the audio thread performs the reset at its next block.
// [gui thread] The readout's values are read once per frame without locks.
#pragma once

#include "brimholt_core/src/design/color.h"
#include "brimholt_core/src/meter/meter_readout.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// The true-peak warning colour of a maximum true peak P (dBTP): above -0.1 red-orange,
// above -1.0 amber, otherwise (NaN and -inf included) the accent.
Color true_peak_color(float true_peak_max_db, Color accent);

// The readout: the compact row over the "header-meter-rect" of the editor memory, or the
// framed panel when none is stored.
void header_measurement(gui::Ui& ui, MeterReadout& readout);

// The compact row over `rect`: four cells M, S, I, TP on a 460-unit grid and the Reset button
// at the right end.
void header_measurement_row(gui::Ui& ui, gui::Rect rect, MeterReadout& readout);

// The framed panel: one row of M, S, I, TP and a Reset button.
void meter_panel(gui::Ui& ui, MeterReadout& readout);

}  // namespace brimholt::core
