/*
 * Predicts the hum as a weighted sum of rotating phasors, subtracts it and nudges the weights
 * along what remains. Both channels share the phasors, so each must call step before the single
 * advance that turns them. set_quietness scales the adaptation from frame to frame, and a loud
 * sample in step cancels it in between.
 */
#include "brimholt_noise_suppressor/src/dsp/engine/hum_canceller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brimholt::noise {

HumCanceller::HumCanceller(float engine_rate_hz) {
  const double rate = static_cast<double>(engine_rate_hz);
  for (std::size_t k = 0; k < kComponents; ++k) {
    const double theta = 2.0 * std::numbers::pi * kFrequencies[k] / rate;
    cos_[k] = std::cos(theta);
    sin_[k] = std::sin(theta);
  }
  // A quarter-second time constant at the engine rate.
  mu_ = static_cast<float>(2.0 * (1.0 - std::exp(-1.0 / (0.25 * rate))));
  reset();
}

void HumCanceller::reset() noexcept {
  re_.fill(1.0);
  im_.fill(0.0);
  re_f_.fill(1.0f);
  im_f_.fill(0.0f);
  for (Channel& c : channels_) c = Channel{};
}

float HumCanceller::step(std::size_t channel, float x, bool window_full) noexcept {
  Channel& c = channels_[channel];
  float h = 0.0f;
  for (std::size_t k = 0; k < kComponents; ++k) h += re_f_[k] * c.a[k] + im_f_[k] * c.b[k];
  const float r = x - h;
  if (std::fabs(x) > kInputGate) {
    c.phi = 0.0f;  // stays 0 until the next frame sets it again
  } else if (window_full && c.phi > 0.0f) {
    const float step = c.phi * mu_ * r;
    constexpr float kCapSquared = kAmplitudeCap * kAmplitudeCap;
    for (std::size_t k = 0; k < kComponents; ++k) {
      c.a[k] += step * re_f_[k];
      c.b[k] += step * im_f_[k];
      const float power = c.a[k] * c.a[k] + c.b[k] * c.b[k];
      // Scaling both weights alike limits the amplitude and keeps the phase: 0.03 and 0.04 have
      // amplitude 0.05 and become 0.018 and 0.024.
      if (power > kCapSquared) {
        const float scale = kAmplitudeCap / std::sqrt(power);
        c.a[k] *= scale;
        c.b[k] *= scale;
      }
    }
  }
  return r;
}

void HumCanceller::advance() noexcept {
  for (std::size_t k = 0; k < kComponents; ++k) {
    // Both products need the old pair, so the new values wait in locals.
    const double re = cos_[k] * re_[k] - sin_[k] * im_[k];
    const double im = cos_[k] * im_[k] + sin_[k] * re_[k];
    re_[k] = re;
    im_[k] = im;
    re_f_[k] = static_cast<float>(re);
    im_f_[k] = static_cast<float>(im);
  }
}

void HumCanceller::set_quietness(std::size_t channel, double mean_square) noexcept {
  // Linear between the two limits: a mean square of 5.625e-4 gives 0.5.
  const double phi = (kLoudMeanSquare - mean_square) / (kLoudMeanSquare - kQuietMeanSquare);
  channels_[channel].phi = static_cast<float>(std::clamp(phi, 0.0, 1.0));
}

}  // namespace brimholt::noise
