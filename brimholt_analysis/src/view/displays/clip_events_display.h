// Kind 11, the clip events display: the peak history of both channels with a draggable
// clip threshold (-24 .. 0 dBFS), and per channel the samples at or above it, the
// contiguous events and the sample peak held since the last reset. [gui thread]
#pragma once

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// Leaves the threshold drag in view.threshold_edit (tag 2 when untouched).
void clip_events_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared,
                         const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
