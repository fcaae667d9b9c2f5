// Kind 4, the crest display: the peak and RMS history of both channels from the statistics
// ring, and the newest window's peak, RMS and crest factor per channel. [gui thread]
#pragma once

#include <string>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

// The crest factor peak / RMS in dB, or the dash when the RMS is 1e-10 or less (or NaN).
std::string crest_text(float peak, float rms);

void crest_display(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
