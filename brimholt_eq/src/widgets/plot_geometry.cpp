// The response plot's coordinate mappings.
#include "brimholt_eq/src/widgets/plot_geometry.h"

#include <cmath>

namespace brimholt::eq {

namespace {

// Clamps that let a NaN through (std::clamp's result for NaN is unspecified in practice).
float clamp_keep_nan(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// Equal frequency ratios take equal widths: the geometric mean of the two end frequencies lands at
// half the width. The lower clamp keeps the logarithm's argument positive, and a NaN frequency
// goes to the left edge because fmax returns the other operand.
float PlotGeometry::x_of_frequency(float frequency_hz) const {
  const float f = std::fmin(top_frequency_hz, std::fmax(kPlotMinFrequencyHz, frequency_hz));
  return rect.left() + width() * std::log(f / kPlotMinFrequencyHz) / std::log(top_frequency_hz / kPlotMinFrequencyHz);
}

float PlotGeometry::frequency_of_x(float x) const {
  // Positions outside the plot are held to its ends, so a drag past an edge yields the end
  // frequency.
  const float t = std::fmin(1.0f, std::fmax(0.0f, (x - rect.left()) / width()));
  return kPlotMinFrequencyHz * std::pow(top_frequency_hz / kPlotMinFrequencyHz, t);
}

// Screen y grows downwards, so gain is subtracted from the middle. A NaN gain gives a NaN y.
float PlotGeometry::y_of_response_db(float gain_db) const {
  const float g = clamp_keep_nan(gain_db, -kPlotResponseRangeDb, kPlotResponseRangeDb);
  return mid_y() - kPlotResponseReach * height() * g / kPlotResponseRangeDb;
}

// Inverse of the mapping above within the range, but a NaN here becomes the lowest gain.
float PlotGeometry::response_db_of_y(float y) const {
  const float g = (mid_y() - y) / (kPlotResponseReach * height()) * kPlotResponseRangeDb;
  return std::fmin(kPlotResponseRangeDb, std::fmax(-kPlotResponseRangeDb, g));
}

float PlotGeometry::y_of_spectrum_dbfs(float dbfs) const {
  const float span = kSpectrumTopDbfs - kSpectrumBottomDbfs;
  // Levels below the bottom, minus infinity and NaN all give 0, the lower edge.
  const float t = std::fmin(1.0f, std::fmax(0.0f, (dbfs - kSpectrumBottomDbfs) / span));
  return rect.bottom() - height() * t;
}

}  // namespace brimholt::eq
