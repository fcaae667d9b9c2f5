// Kind 12, the envelope follower: the raw left and right signals in two lanes with the
// engine's follower drawn mirrored around each, and symmetric guides at the analysis
// threshold that a drag moves (-60 .. 0 dBFS), reported in view.threshold_edit. [gui thread]
#pragma once

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

void envelope_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
