/*
 * Reads a flat array of powers, stored bin after bin with the columns side by side, and sums it
 * into band energy by weighting each bin's main power with its share of the band; the
 * decibel-to-pixel mapping stands apart from this.
 */
#include "brimholt_analysis/src/view/displays/spectrum_bands.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "brimholt_analysis/src/engine/analysis_shared.h"

namespace brimholt::analysis {

std::span<const float> silent_spectrum() {
  // Static because the returned span must outlive the call.
  static const std::array<float, AnalysisShared::kSpectrumBins * AnalysisShared::kSpectrumColumns> kSilence{};
  return kSilence;
}

float spectrum_level_y(float level_db, float range_db, gui::Rect r) {
  const float f = std::fmin(std::fmax((level_db + range_db) / range_db, 0.0f), 1.0f);  // NaN: bottom
  return r.bottom() - (r.bottom() - r.top()) * f;
}

double main_power(std::span<const float> spectrum, std::size_t bin) {
  const std::size_t at = bin * AnalysisShared::kSpectrumColumns;
  return (static_cast<double>(spectrum[at]) + static_cast<double>(spectrum[at + 1])) * 0.5;
}

double bin_share(std::size_t bin, double lo, double hi, double sample_rate) {
  const double df = sample_rate / kSpectrumSize;
  const double centre = static_cast<double>(bin) * df;
  // The outermost bins are half as wide: at 48000 Hz bin 0 covers 0 to 5.86 Hz and bin 2048 ends
  // at 24000 Hz.
  const double bottom = std::max(centre - df / 2.0, 0.0);
  const double top = std::min(centre + df / 2.0, sample_rate / 2.0);
  const double overlap = std::max(std::min(hi, top) - std::max(lo, bottom), 1e-10);
  return overlap / std::max(top - bottom, 1e-10);
}

double band_energy(std::span<const float> spectrum, double lo, double hi, double sample_rate) {
  double energy = 0.0;
  for (std::size_t k = 0; k < AnalysisShared::kSpectrumBins; ++k)
    energy += main_power(spectrum, k) * bin_share(k, lo, hi, sample_rate);
  return energy;
}

}  // namespace brimholt::analysis
