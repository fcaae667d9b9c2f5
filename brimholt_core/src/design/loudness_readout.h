// The loudness and true-peak readout of every product editor: momentary, short-term and
// integrated loudness and the left / right true peak of the output meter, with a Reset that
// clears the meter. `header_measurement` draws it as a compact row inside the header when the
// header has published its meter rectangle this frame, otherwise as a small framed panel
// (`meter_panel`) in the current layout. A Reset click only raises the readout's reset
// request; the audio thread performs the reset at its next block.
// [gui thread] The readout's values are read once per frame without locks.
#pragma once

#include <string>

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
// at the right end. The cells scale with the rect; the 12 px texts and their 17 / 23 px
// label-to-value offsets keep their size while every cell's text fits its cell, and all of
// them scale down together (the Reset caption too) where one would not, so no value runs
// into the next cell or under the Reset.
void header_measurement_row(gui::Ui& ui, gui::Rect rect, MeterReadout& readout);

// The factor the row's texts and offsets are drawn at: 1 while every cell's label, offset and
// value fit in its width (less a small gap), else the largest factor that makes them fit.
// Values are measured no narrower than a two-digit value ("-00.0"), so the size does not
// change as ordinary readings come and go.
float readout_text_scale(const gui::FontSystem& fonts, float cell_unit, const std::string& momentary,
                         const std::string& short_term, const std::string& integrated, const std::string& peaks);

// The framed panel: one row of M, S, I, TP and a Reset button.
void meter_panel(gui::Ui& ui, MeterReadout& readout);

}  // namespace brimholt::core
