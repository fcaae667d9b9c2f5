// Kind 1, the stereo spectrum: the main and reference power of the view's copied spectrum
// on a logarithmic 20 Hz .. min(Nyquist, 20 kHz) axis over -range_db .. 0 dB, with a
// hover cursor reading both levels at the nearest bin. [gui thread]
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// The trace of one signal (`column` and the next one averaged) over bins first <= k < end
// whose frequency lies in 20 Hz .. f_max, in increasing frequency, into `points` (cleared).
// Bins below Nyquist are calibrated by 3, the Nyquist bin by 1.5, so a bin-centred sine
// reads its level.
void spectrum_points(std::span<const float> spectrum, float sample_rate, std::size_t first, std::size_t end,
                     std::size_t column, gui::Rect rect, float range_db, std::vector<gui::Vec2>& points);

// The bin the cursor reads at `fraction` (0..1) of the axis width: the nearest bin to the
// cursor frequency, limited to 1..2048.
std::size_t spectrum_cursor_bin(float fraction, float sample_rate);

void spectrum_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
