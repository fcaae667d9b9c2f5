// Kind 6, the tonal balance: the main signal's energy shares below the low split, between
// the splits and above the high split, its spectral centroid, and its tilt as the slope of
// the power density over 24 equal-log bands from 20 Hz to min(Nyquist, 20 kHz). [gui thread]
#pragma once

#include <array>
#include <span>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

struct TonalBalance {
  std::array<double, 4> edges;   // 20, low split, high split, Nyquist (Hz)
  std::array<double, 3> energy;  // LOW, MID, HIGH
  double total;
  double centroid_hz;         // NaN without energy
  double tilt_db_per_octave;  // NaN with fewer than three bands holding energy
};

// The splits as drawn: low = min(low_split, 0.49 rate), high = min(max(high_split, low),
// rate / 2); a NaN split takes its bound.
TonalBalance tonal_balance(std::span<const float> spectrum, float sample_rate, float low_split_hz, float high_split_hz);

void tonal_balance_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
