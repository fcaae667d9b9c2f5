// What the spectrum displays share: the level axis (0 dB at the top, -range at the bottom)
// and the energy of a frequency band as the fractional overlap of the FFT bins with it, on
// the view's copied spectrum (2049 bins x 4 columns, bin k at k * rate / 4096). [gui thread]
#pragma once

#include <cstddef>
#include <span>

#include "framework/gui/geometry.h"

namespace brimholt::analysis {

inline constexpr double kSpectrumSize = 4096.0;

// A spectrum of silence, for a view that holds no spectrum copy.
std::span<const float> silent_spectrum();

// The view's copied spectrum, or silence when it holds none.
inline std::span<const float> spectrum_or_silence(std::span<const float> spectrum) {
  return spectrum.empty() ? silent_spectrum() : spectrum;
}

// Where `level_db` sits on a plot spanning -range_db .. 0 dB (outside values on the edges;
// minus infinity and NaN on the bottom edge).
float spectrum_level_y(float level_db, float range_db, gui::Rect rect);

// The main signal's power in bin k: the mean of the left and right columns.
double main_power(std::span<const float> spectrum, std::size_t bin);

// The share of bin k, covering [k df - df / 2, k df + df / 2] within [0, rate / 2], that lies
// in [lo, hi]; an empty overlap counts 1e-10 of the bin.
double bin_share(std::size_t bin, double lo, double hi, double sample_rate);

// The main power over all 2049 bins, each weighted by its share of [lo, hi].
double band_energy(std::span<const float> spectrum, double lo, double hi, double sample_rate);

}  // namespace brimholt::analysis
