/*
 * Sets up and clears the state that the inline process in the header advances sample by sample.
 */
#include "brimholt_bx4/src/dsp/bx4_engine.h"

#include <algorithm>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::bx4 {

namespace {

using detail::one_pole;

// An identity section that the first design always replaces (no shape has code 7).
core::BiquadCoefficients identity_filter() noexcept {
  core::BiquadCoefficients f;
  f.b0 = 1.0f;
  f.shape = static_cast<core::BiquadShape>(7);
  return f;
}

}  // namespace

// The 1 ms and 100 ms here must equal the initial attack_ms_ and release_ms_: process recomputes a
// coefficient only when its time differs from those.
Bx4Engine::Bx4Engine(float sample_rate_hz)
    : delay_(sample_rate_hz, 0),
      filter_left_(identity_filter()),
      filter_right_(identity_filter()),
      sample_rate_(sample_rate_hz),
      attack_coefficient_(one_pole(0.001f, sample_rate_hz)),
      release_coefficient_(one_pole(0.1f, sample_rate_hz)),
      rms_coefficient_(one_pole(0.3f, sample_rate_hz)) {}

void Bx4Engine::reset() noexcept {
  gain_ = 1.0f;
  detector_level_ = 0.0f;
  input_mean_square_ = 0.0f;
  output_mean_square_ = 0.0f;
  // designed_hpf_ stays as it is, still matching the kept coefficients.
  filter_left_.z1 = filter_left_.z2 = 0.0f;
  filter_right_.z1 = filter_right_.z2 = 0.0f;
  delay_.reset();
}

}  // namespace brimholt::bx4
