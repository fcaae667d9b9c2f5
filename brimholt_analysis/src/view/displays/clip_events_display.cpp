/*
 * Draws the history of both channels with a draggable threshold line, then two columns of clip
 * counters and a note on how they count. The counters are read from atomics in the shared record,
 * while the line is placed from the settings. Nothing here changes a setting: a drag is left in
 * view.threshold_edit for the caller to apply.
 */
#include "brimholt_analysis/src/view/displays/clip_events_display.h"

#include <fmt/format.h>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/containers.h"

namespace brimholt::analysis {

void clip_events_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared,
                         const AnalysisSettings& settings, float sr) {
  const HistorySeries series[] = {{0, palette::kMain}, {1, palette::kReference}};
  // Assigned on each call, so a frame without a drag also replaces the edit of the frame before.
  view.threshold_edit =
      statistics_history_plot(ui, shared, sr, series, -60.0f, 18.0f, HistoryThreshold{settings.threshold, -24.0f, 0.0f},
                              display_height(11, ui.available_height()));
  // Relaxed loads are enough because each value is a readout of its own. The six may stem from
  // slightly different moments, so don't derive one figure from several of them.
  const std::uint64_t samples[2] = {shared.clip_samples_left.load(std::memory_order_relaxed),
                                    shared.clip_samples_right.load(std::memory_order_relaxed)};
  const std::uint64_t events[2] = {shared.clip_events_left.load(std::memory_order_relaxed),
                                   shared.clip_events_right.load(std::memory_order_relaxed)};
  const float held[2] = {shared.max_abs_left.load(std::memory_order_relaxed),
                         shared.max_abs_right.load(std::memory_order_relaxed)};
  gui::columns(ui, 2, [&](std::span<gui::Ui> cols) {
    for (std::size_t c = 0; c < 2; ++c) {
      gui::Ui& col = cols[c];
      col.heading(c == 0 ? "LEFT" : "RIGHT");
      col.label(gui::RichText(fmt::format("{} samples \xE2\x89\xA5 threshold", samples[c])));
      col.label(gui::RichText(fmt::format("{} contiguous events", events[c])));
      col.label(gui::RichText("Sample peak hold " + linear_level_text(held[c], "dBFS")));
    }
  });
  ui.label(gui::RichText(
      "Counts include equality at |sample| \xE2\x89\xA5 threshold. A new event starts only after the channel was below "
      "threshold. Reset clears holds and counts."));
}

}  // namespace brimholt::analysis
