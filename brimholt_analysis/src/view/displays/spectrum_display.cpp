/*
 * Turns per-bin powers into two traces and a readout under the pointer. `spectrum_points` fills
 * the view's one point buffer for each signal in turn, so a trace has to be drawn before the next
 * is built. The pointer goes the other way, from a fraction of the width to a frequency and then
 * to a bin, whose powers are read from the same spectrum with the same calibration.
 */
#include "brimholt_analysis/src/view/displays/spectrum_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/displays/spectrum_bands.h"
#include "brimholt_analysis/src/view/history_plot.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"

namespace brimholt::analysis {
namespace {

// 48000 Hz gives 20000, while 32000 Hz gives its Nyquist frequency, 16000.
float axis_top(float sample_rate) { return std::min(sample_rate / 2.0f, 20000.0f); }

// Equal steps of the fraction multiply the frequency by equal factors: 0 gives 20 Hz, 1 the top,
// and 0.5 about 632 Hz when the top is 20000.
float cursor_frequency(float fraction, float sr) { return 20.0f * std::exp(std::log(axis_top(sr) / 20.0f) * fraction); }

}  // namespace

void spectrum_points(std::span<const float> spectrum, float sr, std::size_t first, std::size_t end, std::size_t column,
                     gui::Rect r, float range_db, std::vector<gui::Vec2>& points) {
  points.clear();
  const float f_max = axis_top(sr);
  const std::size_t last = std::min(end, AnalysisShared::kSpectrumBins);
  for (std::size_t k = first; k < last; ++k) {
    const float f = sr * static_cast<float>(k) / 4096.0f;
    // Written as a negation so that NaN is skipped too. At 48000 Hz bin 1 lies at 11.7 Hz and is
    // dropped, and bin 2 at 23.4 Hz is the first drawn.
    if (!(f >= 20.0f && f <= f_max)) continue;
    const std::size_t at = k * AnalysisShared::kSpectrumColumns + column;
    const double c = k < 2048 ? 3.0 : 1.5;
    const double p = (static_cast<double>(spectrum[at]) + static_cast<double>(spectrum[at + 1])) * 0.5 * c;
    points.push_back(
        {r.left() + r.width() * frequency_axis_position(f, sr), spectrum_level_y(power_db(p), range_db, r)});
  }
}

std::size_t spectrum_cursor_bin(float fraction, float sr) {
  // 1000 Hz at 48000 Hz gives 85.33, so bin 85. Limiting before the cast keeps the index within
  // the spectrum and off bin 0.
  const float bin = std::round(cursor_frequency(fraction, sr) / sr * 4096.0f);
  return static_cast<std::size_t>(std::clamp(bin, 1.0f, 2048.0f));
}

void spectrum_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sr) {
  const PlotArea plot = measurement_plot(ui, display_height(1, ui.available_height()));
  const gui::Rect r = plot.inner;
  const std::span<const float> spectrum = spectrum_or_silence(view.display_spectrum);
  std::vector<gui::Vec2>& points = view.buffers.points;
  spectrum_points(spectrum, sr, 1, AnalysisShared::kSpectrumBins, 0, r, settings.range_db, points);
  draw_trace(ui, r, points, palette::kMain, 1.6f);
  spectrum_points(spectrum, sr, 1, AnalysisShared::kSpectrumBins, 2, r, settings.range_db, points);
  draw_trace(ui, r, points, palette::kReference, 1.6f);
  frequency_ticks(ui, r, sr);
  level_axis_labels(ui, r, -settings.range_db, 0.0f);

  const auto hover = plot.response.hover_pos();
  if (hover && r.contains(*hover)) {
    const float fraction = (hover->x - r.left()) / r.width();
    const float f_c = cursor_frequency(fraction, sr);
    const std::size_t b = spectrum_cursor_bin(fraction, sr);
    // Half the factors in `spectrum_points`, because the two columns are summed here and averaged
    // there. Change both together, or the readout and the trace disagree.
    const double c = b <= 2047 ? 1.5 : 0.75;
    const std::size_t at = b * AnalysisShared::kSpectrumColumns;
    const double main = c * (static_cast<double>(spectrum[at]) + static_cast<double>(spectrum[at + 1]));
    const double ref = c * (static_cast<double>(spectrum[at + 2]) + static_cast<double>(spectrum[at + 3]));
    ui.label(gui::RichText(fmt::format("Cursor {:.1f} Hz (FFT bin {:.1f} Hz) \xE2\x80\xA2 main {} \xE2\x80\xA2 ref {}",
                                       f_c, static_cast<float>(b) * sr / 4096.0f, format_level(power_db(main), "dBFS"),
                                       format_level(power_db(ref), "dBFS"))));
  } else {
    ui.label(
        gui::RichText("Hover for Hz / dBFS. Bin-centered sine calibration; broadband noise is bandwidth-dependent."));
  }
  ui.horizontal([&](gui::Ui& row) {
    row.colored_label(palette::kMain, "MAIN stereo power");
    row.colored_label(palette::kReference, "REFERENCE stereo power");
    // The setting changes only this caption here; the traces show whatever the view's spectrum
    // holds.
    row.label(gui::RichText(settings.peak_hold ? "PEAK HOLD (Reset clears)" : "Live"));
  });
}

}  // namespace brimholt::analysis
