/*
 * Computes and draws the bars in a single pass: band limits, energy from the spectrum, decibels,
 * rectangle. The levels are kept in an array so the pointer readout can reuse them without summing
 * again. Exact centres set the limits of the sums, while the nominal frequencies serve only as
 * text.
 */
#include "brimholt_analysis/src/view/displays/third_octave_display.h"

#include <fmt/format.h>

#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/displays/spectrum_bands.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {

ThirdOctaveBand third_octave_band(std::size_t e) {
  // Band 17 is centred on 1000 Hz and spans about 891 to 1122 Hz. Neighbouring centres differ by
  // the square of the edge factor, so one band's top is the next one's bottom, up to rounding.
  const double centre = 1000.0 * std::pow(10.0, (static_cast<double>(e) - 17.0) / 10.0);
  return {centre / 1.1220185, centre * 1.1220185};
}

std::string third_octave_label(std::size_t e) {
  const double nominal = kThirdOctaveNominal[e];
  return nominal >= 1000.0 ? fmt::format("{}k", nominal / 1000.0) : fmt::format("{:.0f}", nominal);
}

void third_octave_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sr) {
  const PlotArea plot = measurement_plot(ui, display_height(5, ui.available_height()));
  const gui::Rect r = plot.inner;
  const float w = r.width();
  const std::span<const float> spectrum = spectrum_or_silence(view.display_spectrum);
  // Also called with 31, which gives the right edge of the last bar.
  const auto column_left = [&](std::size_t e) { return r.left() + static_cast<float>(e) / 31.0f * w; };

  std::array<float, kThirdOctaveBands> level{};
  gui::Painter painter = ui.painter();
  for (std::size_t e = 0; e < kThirdOctaveBands; ++e) {
    const ThirdOctaveBand band = third_octave_band(e);
    level[e] = power_db(band_energy(spectrum, band.lo, band.hi, static_cast<double>(sr)));
    // One unit is taken off each side to leave a gap between bars.
    const gui::Rect bar = gui::Rect::from_ltrb(column_left(e) + 1.0f, spectrum_level_y(level[e], settings.range_db, r),
                                               column_left(e + 1) - 1.0f, r.bottom());
    painter.rect_filled(bar, 1.0f, e % 2 == 1 ? palette::kGreen : palette::kMain);
    if (e % 3 == 0)
      painter.text({column_left(e), r.bottom() + 6.0f}, gui::Align2::left_top(), third_octave_label(e), plot_font(),
                   palette::kCaption);
  }
  const auto hover = plot.response.hover_pos();
  if (hover && r.contains(*hover)) {
    for (std::size_t e = 0; e < kThirdOctaveBands; ++e) {
      // Half-open, so a pointer on a shared edge belongs to the band on its right.
      if (!(column_left(e) <= hover->x && hover->x < column_left(e + 1))) continue;
      painter.text({r.left() + 5.0f, r.top()}, gui::Align2::left_top(),
                   fmt::format("{} Hz \xE2\x80\xA2 {}", kThirdOctaveNominal[e], format_level(level[e], "dBFS energy")),
                   plot_font(), palette::kWhite);
      break;
    }
  }
  level_axis_labels(ui, r, -settings.range_db, 0.0f);
  // The split before "f" is needed, since f is a hex digit and would otherwise join the escape.
  ui.label(gui::RichText(
      "1/3-octave integrated stereo energy \xE2\x80\xA2 fractional FFT-bin overlap \xE2\x80\xA2 lower bands limited by "
      "\xCE\x94"
      "f"));
}

}  // namespace brimholt::analysis
