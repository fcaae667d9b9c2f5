/*
 * Turns the sample rate into per-frame smoothing coefficients and steps at construction; reset
 * clears the running state and keeps them.
 */
#include "brimholt_scope/src/lib/stereo_processor.h"

namespace brimholt::scope {

WetPath::WetPath(float sample_rate)
    : width_stage_(sample_rate),
      sample_rate_(sample_rate),
      strength_coef_(1.0f - std::exp(-1.0f / (0.02f * sample_rate))) {}

void WetPath::reset() noexcept {
  width_stage_.reset();
  focus_state_ = 0.0f;
  strength_gain_ = 1.0f;
}

StereoProcessor::StereoProcessor(float sample_rate)
    : dry_(sample_rate, 0), wet_(sample_rate), route_step_(1.0f / std::max(0.005f * sample_rate, 1.0f)) {}

void StereoProcessor::reset() noexcept {
  wet_.reset();
  dry_.reset();
  // The weights and settled_route_ must change together, because audition skips the slew whenever
  // the requested route equals settled_route_.
  route_weights_ = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  settled_route_ = 0;
}

}  // namespace brimholt::scope
