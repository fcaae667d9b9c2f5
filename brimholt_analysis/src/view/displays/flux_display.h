// Kind 9, the spectral flux display: the flux history with the onsets as gold dots and a
// draggable onset threshold (0.01 .. 1), and the newest window's flux, the onset count, the
// threshold and the cooldown. [gui thread]
#pragma once

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// Leaves the threshold drag in view.threshold_edit (tag 2 when untouched).
void flux_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                  float sample_rate);

}  // namespace brimholt::analysis
