#include "brimholt_eq/src/dsp/biquad/band_response.h"

#include <algorithm>
#include <cmath>

namespace brimholt::eq {

double section_response_db(const SectionCoefficients& c, double w) noexcept {
  const double cw = std::cos(w), sw = std::sin(w);
  const double c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
  const double nr = c.b0 + c.b1 * cw + c.b2 * c2w;
  const double ni = c.b1 * sw + c.b2 * s2w;
  const double dr = 1.0 + c.a1 * cw + c.a2 * c2w;
  const double di = c.a1 * sw + c.a2 * s2w;
  const double n = nr * nr + ni * ni;
  const double d = dr * dr + di * di;
  return 10.0 * std::log10(std::max(n, 1e-300) / std::max(d, 1e-300));
}

float band_response_db(const BandSettings& band, float at_hz, float sample_rate_hz, float extra_gain_db) noexcept {
  if (!band.enabled) return 0.0f;
  const SectionCoefficients c =
      section_design(band.band_type, band.frequency, band.gain_db + extra_gain_db, band.q, sample_rate_hz);
  const double w = static_cast<double>(at_hz) * 6.283185307179586 / static_cast<double>(sample_rate_hz);
  const float one = static_cast<float>(section_response_db(c, w));
  return static_cast<float>(cascade_sections(band.band_type, band.sections)) * one;
}

}  // namespace brimholt::eq
