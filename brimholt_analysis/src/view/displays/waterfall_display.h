// Kind 3, the waterfall: the engine's band history (96 log-spaced bands, one frame per 1024
// samples) as a time-frequency image, oldest rows at the top, each cell the largest band
// power of the frames its row covers, coloured from dark through the style's accent to
// amber near 0 dBFS. All cells are painted as one mesh. [gui thread]
#pragma once

#include <cstdint>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "framework/gui/color.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

// Frames available (time_seconds of them, as far as written), frames used (at most the
// ring's 2048) and rows drawn (at most 360).
struct WaterfallSpan {
  std::uint64_t available;
  std::uint64_t frames;
  std::uint64_t rows;
};
WaterfallSpan waterfall_span(float time_seconds, float sample_rate, std::uint64_t bands_written);

// The colour of a cell of `level_db`: t = (level + intensity + range) / range in 0..1 blends
// the dark base into the accent by sqrt(t), into amber instead above t = 0.8.
gui::Color32 waterfall_colour(float level_db, float intensity_db, float range_db, gui::Color32 accent);

void waterfall_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                       float sample_rate);

}  // namespace brimholt::analysis
