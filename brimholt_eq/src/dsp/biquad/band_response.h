// One band's magnitude response at one frequency, for the editor's static response curve.
// [any thread] Pure function; allocates nothing (it designs the band's section each call).
#pragma once

#include "brimholt_eq/src/dsp/biquad/band_settings.h"

namespace brimholt::eq {

// Response in dB of the band (all its cascaded sections) at at_hz, for the band's design at
// sample_rate_hz with extra_gain_db added to its gain. 0 for a band that is not enabled.
// The evaluation uses the rate as passed; the design raises it to 1000 Hz.
float band_response_db(const BandSettings& band, float at_hz, float sample_rate_hz, float extra_gain_db) noexcept;

// Magnitude in dB of one section at angular frequency w (radians per sample), in double
// precision with both squared magnitudes held above 1e-300.
double section_response_db(const SectionCoefficients& c, double w) noexcept;

}  // namespace brimholt::eq
