/*
 * Splits a spectrum's energy over three bands and draws the result as columns, a legend, a hover
 * readout and a heading. The display function hands the view's spectrum and the two split settings
 * to tonal_balance once per call, then takes the shares, band edges and readouts from the struct
 * it returns, so the edges shown are the edges measured. The measurement keeps no state and draws
 * nothing: band sums come first, then the centroid from single bins, then the tilt from its own 24
 * bands, which do not depend on the splits.
 */
#include "brimholt_analysis/src/view/displays/tonal_balance_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/displays/spectrum_bands.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

struct BandLook {
  const char* name;
  gui::Color32 colour;
};
// Indexed like TonalBalance::energy, so entry j must describe the band from edges[j] to edges[j +
// 1].
constexpr BandLook kBandLooks[3] = {{"LOW", palette::kMain}, {"MID", palette::kGreen}, {"HIGH", palette::kReference}};

// Least-squares slope of the band power densities (dB) against octaves from 1 kHz.
double tilt(std::span<const float> spectrum, double sr) {
  // At 48000 Hz the ratio is 20000 / 20 = 1000, which makes each of the 24 bands about 0.415
  // octaves wide.
  const double ratio = std::min(sr / 2.0, 20000.0) / 20.0;
  double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < 24; ++i) {
    const double lo = 20.0 * std::pow(ratio, i / 24.0);
    const double hi = 20.0 * std::pow(ratio, (i + 1) / 24.0);
    const double e = band_energy(spectrum, lo, hi, sr);
    // Empty bands would put log10(0) into the sums. The negated test drops a NaN energy as well.
    if (!(e > 1e-14)) continue;
    const double x = std::log2(std::sqrt(lo * hi) / 1000.0);
    // Dividing by the width in Hz turns energy into density, so a flat spectrum has slope 0
    // although its higher log bands are wider and hold more energy.
    const double y = 10.0 * std::log10(e / (hi - lo));
    n += 1.0;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  // Zero when all x are equal, where the slope would divide by zero.
  const double d = n * sxx - sx * sx;
  return n >= 3.0 && d > 1e-10 ? (n * sxy - sx * sy) / d : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

TonalBalance tonal_balance(std::span<const float> spectrum, float sample_rate, float low_split_hz,
                           float high_split_hz) {
  const auto sr = static_cast<double>(sample_rate);
  // At 48000 Hz a low split of 30000 becomes 23520, and a high split of 10000 is then raised to
  // 23520 too, leaving MID with no width. The order matters: high is bounded by the low already
  // limited.
  const float low = std::fmin(low_split_hz, 0.49f * sample_rate);                   // NaN: the bound
  const float high = std::fmin(std::fmax(high_split_hz, low), 0.5f * sample_rate);  // NaN: low
  TonalBalance t{};
  t.edges = {20.0, static_cast<double>(low), static_cast<double>(high), sr / 2.0};
  t.total = 0.0;
  for (std::size_t j = 0; j < 3; ++j) {
    t.energy[j] = band_energy(spectrum, t.edges[j], t.edges[j + 1], sr);
    t.total += t.energy[j];
  }
  const double df = sr / kSpectrumSize;
  double sum = 0.0, weighted = 0.0;
  // Bin 0 is left out: at 0 Hz it would add to sum but not to weighted, and so pull the centroid
  // down.
  for (std::size_t k = 1; k < AnalysisShared::kSpectrumBins; ++k) {
    const double p = main_power(spectrum, k);
    sum += p;
    weighted += static_cast<double>(k) * df * p;
  }
  // A power-weighted mean frequency: equal powers at 100 and 300 Hz give 200 Hz.
  t.centroid_hz = sum > 1e-12 ? weighted / sum : std::numeric_limits<double>::quiet_NaN();
  t.tilt_db_per_octave = tilt(spectrum, sr);
  return t;
}

void tonal_balance_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sr) {
  const TonalBalance t =
      tonal_balance(spectrum_or_silence(view.display_spectrum), sr, settings.low_split_hz, settings.high_split_hz);
  const bool has_energy = t.total > 1e-12;

  const PlotArea plot = measurement_plot(ui, display_height(6, ui.available_height()));
  const gui::Rect r = plot.inner;
  const float w = r.width();
  gui::Painter painter = ui.painter();
  for (std::size_t j = 0; j < 3; ++j) {
    // Shares are divided by the total only when there is energy; otherwise the columns have zero
    // height.
    const float share = has_energy ? static_cast<float>(t.energy[j] / t.total) : 0.0f;
    const float x0 = r.left() + static_cast<float>(j) / 3.0f * w;
    // Each band gets a third of the width less 20 at both sides: with w = 600 the MID column runs
    // from 220 to 380, and a share of 0.25 fills a quarter of the height.
    painter.rect_filled(gui::Rect::from_ltrb(x0 + 20.0f, r.bottom() - r.height() * share,
                                             r.left() + static_cast<float>(j + 1) / 3.0f * w - 20.0f, r.bottom()),
                        4.0f, kBandLooks[j].colour);
    const std::string text = has_energy ? fmt::format("{} {:.1f}%\n{}", kBandLooks[j].name, 100.0f * share,
                                                      format_level(power_db(t.energy[j]), "dBFS"))
                                        : fmt::format("{} {}", kBandLooks[j].name, kNoValue);
    painter.text({x0 + 24.0f, r.top() + 6.0f}, gui::Align2::left_top(), text, plot_font(), kBandLooks[j].colour);
  }
  ui.horizontal_wrapped([&](gui::Ui& row) {
    row.colored_label(palette::kMain, fmt::format("Cyan \xC2\xB7 LOW 20\xE2\x80\x93{:.0f} Hz", t.edges[1]));
    row.colored_label(palette::kGreen,
                      fmt::format("Green \xC2\xB7 MID {:.0f}\xE2\x80\x93{:.0f} Hz", t.edges[1], t.edges[2]));
    row.colored_label(palette::kReference,
                      fmt::format("Pink \xC2\xB7 HIGH {:.0f}\xE2\x80\x93{:.0f} Hz", t.edges[2], sr * 0.5f));
  });
  const auto hover = plot.response.hover_pos();
  if (hover && r.contains(*hover)) {
    // The plot is divided into equal thirds, not along a frequency axis. A pointer on the right
    // edge computes 3, which the clamp brings back to the last band.
    const auto j = static_cast<std::size_t>(std::clamp(std::floor((hover->x - r.left()) / w * 3.0f), 0.0f, 2.0f));
    ui.small(fmt::format("{} band \xC2\xB7 {:.1f}\xE2\x80\x93{:.1f} Hz \xC2\xB7 {}", kBandLooks[j].name, t.edges[j],
                         t.edges[j + 1], format_level(power_db(t.energy[j]), "dBFS energy")));
  }
  const bool has_centroid = std::isfinite(t.centroid_hz);
  ui.heading(fmt::format(
      "Centroid {} \xE2\x80\xA2 tilt {}",
      has_centroid ? fmt::format("{:.1f} Hz", t.centroid_hz) : std::string(kNoValue),
      has_centroid ? format_level(static_cast<float>(t.tilt_db_per_octave), "dB/oct") : std::string(kNoValue)));
  ui.small(
      "Tilt = equal-log-band power-density regression, 20 Hz\xE2\x80\x93"
      "20 kHz (or Nyquist). Not a target curve.");
}

}  // namespace brimholt::analysis
