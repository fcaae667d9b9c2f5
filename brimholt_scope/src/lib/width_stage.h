// The width stage of the stereo image processor: scales the side signal by (width - 1) and,
// above a width of 1, adds a component synthesised from the mid signal: two first-order
// all-passes (90 Hz and 900 Hz) decorrelate it, 50 ms averages take out what still follows
// the mid signal and bring the rest to the mid's power (amplified at most four times).
// Width 1 leaves the frame as it is, 0 makes it mono.
// [audio thread] process and reset: noexcept, no allocation. Construction: [main thread, not
// processing]. State that is not a normal number (a subnormal tail, an overflow) becomes 0,
// so the stage never sticks at NaN or slows down on subnormals.
#pragma once

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::scope {

class WidthStage {
 public:
  static constexpr float kLowAllpassHz = 90.0f;
  static constexpr float kHighAllpassHz = 900.0f;

  explicit WidthStage(float sample_rate);

  // All-pass states and averages back to 0; the coefficients stay.
  void reset() noexcept;

  // One frame (finite samples) at an effective width in [0, 3].
  [[gnu::always_inline]] core::StereoFrame process(core::StereoFrame in, float width) noexcept {
    const float mid = (in.left + in.right) / 2.0f;
    const float side = (in.left - in.right) / 2.0f;
    const float y_low = core::zero_if_not_normal(a_low_ * mid + x_low_ - a_low_ * y_low_);
    const float y_high = core::zero_if_not_normal(a_high_ * mid + x_high_ - a_high_ * y_high_);
    x_low_ = mid;
    y_low_ = y_low;
    x_high_ = mid;
    y_high_ = y_high;
    const float d = (y_low + y_high) / 2.0f;

    const float k = stat_coef_;
    mid_power_ = core::zero_if_not_normal(mid_power_ + k * (mid * mid - mid_power_));
    cross_ = core::zero_if_not_normal(cross_ + k * (mid * d - cross_));
    const float rho = std::clamp(cross_ / std::max(mid_power_, 1e-12f), -1.0f, 1.0f);
    const float r = d - rho * mid;
    residual_power_ = core::zero_if_not_normal(residual_power_ + k * (r * r - residual_power_));
    const float added = width > 1.0f ? width - 1.0f : 0.0f;
    float s_add = (width - 1.0f) * side;
    // The synthetic part only where it is heard: below a width of 1 its weight is 0.
    if (added > 0.0f) {
      const float q = std::max(std::max(residual_power_, mid_power_ / 16.0f), 1e-12f);
      s_add += added * (std::sqrt(mid_power_ / q) * r);
    }
    return {in.left + s_add, in.right - s_add};
  }

  float low_coefficient() const noexcept { return a_low_; }
  float high_coefficient() const noexcept { return a_high_; }
  float mid_power() const noexcept { return mid_power_; }
  float residual_power() const noexcept { return residual_power_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  float a_low_ = 0.0f;
  float a_high_ = 0.0f;
  float x_low_ = 0.0f;
  float y_low_ = 0.0f;
  float x_high_ = 0.0f;
  float y_high_ = 0.0f;
  float mid_power_ = 0.0f;
  float cross_ = 0.0f;
  float residual_power_ = 0.0f;
  float stat_coef_ = 0.0f;
  float sample_rate_ = 44100.0f;
};

}  // namespace brimholt::scope
