// Kind 5, the third-octave display: 31 bars of the main signal's energy in the nominal
// third-octave bands 20 Hz .. 20 kHz, each summed over every bin by its fractional overlap
// (so the lowest bands, narrower than a bin, show what the resolution allows). [gui thread]
#pragma once

#include <array>
#include <cstddef>

#include "brimholt_analysis/src/engine/analysis_settings.h"
#include "framework/gui/ui.h"

namespace brimholt::analysis {

class AnalysisView;

inline constexpr std::size_t kThirdOctaveBands = 31;
inline constexpr std::array<double, kThirdOctaveBands> kThirdOctaveNominal = {
    20,  25,   31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,   315,   400,   500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

struct ThirdOctaveBand {
  double lo;
  double hi;
};
// Band e: the exact centre 1000 * 10^((e - 17) / 10) divided and multiplied by 10^0.05.
ThirdOctaveBand third_octave_band(std::size_t e);

// The label under band e: "20", "40" ... "630", "1.25k", "20k".
std::string third_octave_label(std::size_t e);

void third_octave_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sample_rate);

}  // namespace brimholt::analysis
