// One complete host gesture on a parameter (begin, set, end within the frame): what clicks,
// double-click resets and typed values send. And a clamp whose bounds may cross, for limits
// computed from other parameters and the host rate. [gui thread] / [any thread] for the clamp.
#pragma once

#include <cmath>

#include "framework/plugin/gui_context.h"
#include "framework/plugin/param.h"

namespace brimholt::distortion {

// Begin, set the normalised value of `plain` (the parameter's own range applies), end.
inline void set_in_gesture(const plugin::ParamSetter& setter, const plugin::Param& param, float plain) {
  setter.begin_set_parameter(param);
  setter.set_parameter(param, plain);
  setter.end_set_parameter(param);
}

// v limited to [lo, hi]; when the bounds cross (lo > hi) the upper bound wins, and a NaN v
// gives the lower one (then limited by the upper), so the result is never NaN for finite
// bounds. std::clamp is undefined for crossed bounds.
inline float clamp_loose(float v, float lo, float hi) noexcept { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace brimholt::distortion
