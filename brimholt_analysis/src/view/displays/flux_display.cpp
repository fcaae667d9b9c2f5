/*
 * Plots the flux history on a fixed 0 to 1 scale with a draggable threshold, then prints a strip
 * of current values. Flux and onset count come from the shared record, threshold and cooldown from
 * the settings. A drag is only reported through view.threshold_edit, so the printed threshold
 * stays at the value in the settings passed in.
 */
#include "brimholt_analysis/src/view/displays/flux_display.h"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"

namespace brimholt::analysis {

void flux_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                  float sr) {
  const HistorySeries series[] = {{6, palette::kMain}};
  view.threshold_edit =
      statistics_history_plot(ui, shared, sr, series, 0.0f, 1.0f, HistoryThreshold{settings.threshold, 0.01f, 1.0f},
                              display_height(9, ui.available_height()));
  const float flux = shared.level_summary().flux_peak;
  // A flux that is NaN or infinite shows the placeholder text instead of a number.
  const ReadoutRow rows[] = {
      {"SPECTRAL FLUX", std::isfinite(flux) ? fmt::format("{:6.3f}", flux) : std::string(kNoValue)},
      {"ONSETS", fmt::format("{:9}", shared.onsets.load(std::memory_order_relaxed))},
      {"THRESHOLD", fmt::format("{:6.3f}", settings.threshold)},
      {"COOLDOWN", fmt::format("{:7.1f} ms", settings.cooldown_ms)},
  };
  readout_strip(ui, rows);
  ui.small(
      "Flux = \xCE\xA3 positive power change / current power (0\xE2\x80\x93"
      "1), peak over the selected statistics window. Silence = 0. Gold dots = qualified onsets.");
}

}  // namespace brimholt::analysis
