#include "brimholt_scope/src/lib/width_stage.h"

#include <numbers>

namespace brimholt::scope {
namespace {

// The first-order all-pass coefficient for f at the rate. f is kept below 0.49 x the rate:
// at the rates of a few kilohertz some hosts try, 900 Hz would otherwise lie above Nyquist,
// where the coefficient leaves (-1, 1) and the all-pass blows up.
float allpass_coefficient(float f, float sample_rate) {
  const float t = std::tan(std::numbers::pi_v<float> * std::min(f, 0.49f * sample_rate) / sample_rate);
  return (t - 1.0f) / (t + 1.0f);
}

}  // namespace

WidthStage::WidthStage(float sample_rate)
    : a_low_(allpass_coefficient(kLowAllpassHz, sample_rate)),
      a_high_(allpass_coefficient(kHighAllpassHz, sample_rate)),
      stat_coef_(1.0f - std::exp(-1.0f / (0.05f * sample_rate))),
      sample_rate_(sample_rate) {}

void WidthStage::reset() noexcept {
  x_low_ = y_low_ = x_high_ = y_high_ = 0.0f;
  mid_power_ = cross_ = residual_power_ = 0.0f;
}

}  // namespace brimholt::scope
