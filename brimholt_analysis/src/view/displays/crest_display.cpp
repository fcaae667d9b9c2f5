/*
 * Plots the peak and RMS histories of both channels and prints the latest levels below them. The
 * crest factor is not stored anywhere: it is worked out here from the same summary as the two
 * levels above it, so the three readouts of a column agree.
 */
#include "brimholt_analysis/src/view/displays/crest_display.h"

#include <fmt/format.h>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/containers.h"

namespace brimholt::analysis {

std::string crest_text(float peak, float rms) {
  // The negated test also catches a NaN RMS, which a plain <= would let through, and it keeps the
  // division below away from zero. Peak 1.0 over RMS 0.5 gives 20 * log10(2), about 6.02 dB.
  if (!(rms > 1e-10f)) return std::string(kNoValue);
  return format_level(static_cast<float>(20.0 * std::log10(static_cast<double>(peak) / static_cast<double>(rms))),
                      "dB");
}

void crest_display(gui::Ui& ui, const AnalysisShared& shared, const AnalysisSettings& settings, float sr) {
  const LevelSummary summary = shared.level_summary();
  const HistorySeries series[] = {
      {0, palette::kMain}, {1, palette::kReference}, {2, palette::kGreen}, {3, palette::kGold}};
  // Without a threshold there is nothing to drag, so the returned edit is dropped.
  statistics_history_plot(ui, shared, sr, series, -90.0f, 6.0f, std::nullopt, display_height(4, ui.available_height()));
  gui::columns(ui, 2, [&](std::span<gui::Ui> cols) {
    const float peaks[2] = {summary.peak_left, summary.peak_right};
    const float rms[2] = {summary.rms_left, summary.rms_right};
    for (std::size_t c = 0; c < 2; ++c) {
      gui::Ui& col = cols[c];
      col.heading(c == 0 ? "LEFT" : "RIGHT");
      col.label(gui::RichText("Peak " + linear_level_text(peaks[c], "dBFS")));
      col.label(gui::RichText("RMS " + linear_level_text(rms[c], "dBFS")));
      col.heading("Crest " + crest_text(peaks[c], rms[c]));
    }
  });
  ui.label(gui::RichText(
      fmt::format("Non-overlapping {:.1f} ms measurement windows \xE2\x80\xA2 rolling history: L/R peak and RMS",
                  settings.window_ms)));
}

}  // namespace brimholt::analysis
