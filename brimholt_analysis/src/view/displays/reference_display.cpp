/*
 * Works in two steps that meet in the view. The analysis step picks a channel, copies that side of
 * the main and auxiliary signals out of the window into two sample vectors, and stores the
 * estimator's answer in `lag_result`. The drawing step runs it first, then draws the window and
 * prints the stored result. Between analyses the channel choice stays as it was, so traces and
 * readouts keep describing the same side.
 */
#include "brimholt_analysis/src/view/displays/reference_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"

namespace brimholt::analysis {

void refresh_reference_lag(AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                           float sr) {
  const AnalysisView::TimePoint now = view.now();
  if (!view.analysis_due(settings, sr, now, 100)) return;
  view.selected_channel = choose_source_channel(view.window, settings.option);
  const bool right = view.selected_channel == 1;
  view.channel_samples.clear();
  view.reference_samples.clear();
  for (const WindowFrame& f : view.window) {
    view.channel_samples.push_back(right ? f.right : f.left);
    view.reference_samples.push_back(right ? f.aux_right : f.aux_left);
  }
  std::optional<LagEstimate> estimate;
  // With no auxiliary input or no workspace the estimate stays empty and takes the same path as a
  // failed one.
  if (shared.aux_present.load(std::memory_order_relaxed) && view.lag_workspace)
    estimate =
        estimate_reference_lag(*view.lag_workspace, view.channel_samples, view.reference_samples, settings.max_lag);
  if (estimate) {
    // Bit 0 marks the result valid and the other bits are kept. The failure branch clears only
    // that bit and leaves the old numbers in place, so readers must test it first.
    view.lag_result = {view.lag_result.valid | 1u, estimate->lag, estimate->peak, estimate->reliability};
  } else {
    view.lag_result.valid &= ~1u;
  }
  // Reached without an estimate too, so a failed attempt also counts as a run.
  view.mark_analysed(settings, sr, now);
}

void reference_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                       float sr) {
  refresh_reference_lag(view, shared, settings, sr);

  const PlotArea plot = measurement_plot(ui, display_height(8, ui.available_height()));
  const gui::Rect r = plot.inner;
  const bool right = view.selected_channel == 1;
  // Columns 0 and 1 are main left and right, 2 and 3 the reference, so adding 2 keeps the side.
  const std::size_t main_column = right ? 1 : 0;
  const float centre = (r.top() + r.bottom()) / 2.0f;
  const float scale = r.height() * settings.zoom * 0.45f;
  waveform_lane(ui, r, view.window, main_column, centre, scale, palette::kMain, view.buffers.points);
  waveform_lane(ui, r, view.window, main_column + 2, centre, scale, palette::kReference, view.buffers.points);

  const std::size_t n = view.window.size();
  const auto hover = plot.response.hover_pos();
  if (hover && r.contains(*hover) && n >= 1) {
    // The right edge gives n itself, hence the limit to n - 1: with 1000 frames the middle reads
    // 500 and the edge 999. Negative values are raised to 0 before the unsigned cast.
    const double at = std::floor(static_cast<double>(n) * static_cast<double>((hover->x - r.left()) / r.width()));
    const std::size_t i = std::min(n - 1, static_cast<std::size_t>(std::max(at, 0.0)));
    const WindowFrame& f = view.window[i];
    ui.monospace(fmt::format("Cursor {:6} samples / {:9.3f} ms \xC2\xB7 main {:+.5f} FS \xC2\xB7 ref {:+.5f} FS", i,
                             static_cast<double>(i) / static_cast<double>(sr) * 1000.0, right ? f.right : f.left,
                             right ? f.aux_right : f.aux_left));
  } else {
    ui.monospace(
        "Cursor      \xE2\x80\x94 samples /         \xE2\x80\x94 ms \xC2\xB7 main        \xE2\x80\x94 FS \xC2\xB7 ref "
        "       \xE2\x80\x94 FS");
  }
  ui.colored_label(palette::kMain, right ? "MAIN R" : "MAIN L");
  ui.colored_label(palette::kReference, "REFERENCE (unshifted; measurement never changes audio)");

  const LagResult& lag = view.lag_result;
  const bool valid = (lag.valid & 1u) != 0;
  // The sign of the peak alone decides polarity. A lag of 48 samples at 48000 Hz reads +1.000 ms.
  const ReadoutRow rows[] = {
      {"REFERENCE LAG", valid ? fmt::format("{:+6} samples", lag.lag) : std::string("\xE2\x80\x94 samples")},
      {"REFERENCE TIME",
       valid ? fmt::format("{:+9.3f} ms", static_cast<double>(lag.lag) / static_cast<double>(sr) * 1000.0)
             : std::string("\xE2\x80\x94 ms")},
      {"POLARITY", valid ? std::string(lag.peak >= 0.0f ? "Same" : "Inverted") : std::string(kNoValue)},
      {"RELIABILITY",
       valid ? fmt::format("{:6.1f}%", static_cast<double>(lag.reliability) * 100.0) : std::string(kNoValue)},
  };
  readout_strip(ui, rows);
  ui.small(
      "Reference measurement is unshifted. Silence, unrelated input and ambiguous periodic peaks have no reliable "
      "lag/polarity estimate.");
}

}  // namespace brimholt::analysis
