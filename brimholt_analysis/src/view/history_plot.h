// The statistics history plot (recent LevelSummary fields against time, an optional
// draggable threshold line) and the labels of a logarithmic 20 Hz - 20 kHz axis. [gui thread]
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "brimholt_analysis/src/engine/analysis_shared.h"
#include "brimholt_core/src/extras/line_drag.h"
#include "framework/gui/color.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

struct HistorySeries {
  std::size_t field;  // LevelSummary field, 0 peak_left .. 7 onset; 0..3 are drawn in dB
  gui::Color32 colour;
};

struct HistoryThreshold {
  float value;      // in the plot's units
  float range_min;  // what an edit is limited to
  float range_max;
};

// Draws the last (at most 512) statistics entries of `shared` in a plot of `height` over
// [minimum, maximum]; returns the threshold drag (no edit without a threshold).
core::LineEdit statistics_history_plot(gui::Ui& ui, const AnalysisShared& shared, float sample_rate,
                                       std::span<const HistorySeries> series, float minimum, float maximum,
                                       std::optional<HistoryThreshold> threshold, float height);

// The 20, 50, 100 ... 20k labels under `rect` that the sample rate's Nyquist frequency allows,
// on the axis from 20 Hz to min(Nyquist, 20 kHz).
void frequency_ticks(gui::Ui& ui, gui::Rect rect, float sample_rate);

// Where frequency f sits on that axis, 0..1.
float frequency_axis_position(float f, float sample_rate);

}  // namespace brimholt::analysis
