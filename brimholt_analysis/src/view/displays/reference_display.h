// Kind 8, the reference alignment: one channel of the main signal over the same channel of
// the reference (auxiliary) input, a sample cursor under the pointer, and the reference's
// lag, time, polarity and reliability from the lag estimator, re-run at most every 100 ms
// and only when the window or a setting it depends on changed. Audio is never shifted.
// [gui thread]
#pragma once

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// The analysis step alone (run by the display before drawing).
void refresh_reference_lag(AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                           float sample_rate);

void reference_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                       float sample_rate);

}  // namespace brimholt::analysis
