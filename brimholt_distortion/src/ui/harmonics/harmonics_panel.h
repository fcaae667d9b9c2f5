// Section 7 of the distortion editor: the measured harmonic series of the delivered output as
// ten bars on a 0 to -60 dB scale, or a note when the input has no stable period. The cache
// is brought up to date at the start of every call. [gui thread]
#pragma once

#include <string>
#include <string_view>

#include "brimholt_distortion/src/ui/harmonics/harmonics_analysis.h"
#include "framework/gui/ui.h"

namespace brimholt::distortion {

inline constexpr std::string_view kHarmonicsCaption = "HARMONICS \u00b7 MEASURED";
inline constexpr std::string_view kNoPeriodicInput = "\u2014 No stable periodic input";

// "Harmonics require stable periodic input in approximately {lowest:.0} Hz–2 kHz and ..."
std::string harmonics_none_hover_text(float sample_rate_hz);
// "Input periodicity {f0:.1} Hz; stereo output harmonic power relative to ..."
std::string harmonics_series_hover_text(float f0_hz);

void harmonics_panel(gui::Ui& ui, HarmonicsCache& cache, const echo::WaveformCapture& capture,
                     echo::WaveformSnapshot& scratch);

}  // namespace brimholt::distortion
