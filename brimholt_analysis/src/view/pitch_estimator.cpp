/*
 * Estimates a fundamental frequency by searching for the delay at which a signal differs least
 * from itself, and names the nearest note. estimate low-passes and decimates the input according
 * to pitch_plan, computes a normalised difference for each lag, picks a dip and refines it between
 * lags. The filter taps persist between calls and are rebuilt when the decimation step changes,
 * while the other member buffers are refilled as scratch. note_of is separate and needs just a
 * frequency and a reference.
 */
#include "brimholt_analysis/src/view/pitch_estimator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::analysis {

// At 48000 Hz the step is 4, the decimated rate 12000 Hz and the lags run from 10 (1200 Hz) to 240
// (50 Hz). The step is at least 1, so low rates are not decimated.
PitchPlan pitch_plan(float sample_rate) {
  const std::size_t step =
      std::max<std::size_t>(core::saturating_cast<std::size_t>(std::floor(sample_rate / 12000.0f)), 1);
  const float rate = sample_rate / static_cast<float>(step);
  const auto max_lag = core::saturating_cast<std::size_t>(std::ceil(rate / 50.0f));
  const std::size_t min_lag = std::max<std::size_t>(core::saturating_cast<std::size_t>(std::floor(rate / 1200.0f)), 2);
  return {step, rate, max_lag, min_lag};
}

PitchEstimator::PitchEstimator() {
  decimated_.reserve(8192);
  difference_.reserve(1024);
  raw_difference_.reserve(1024);
}

std::optional<PitchReading> PitchEstimator::estimate(std::span<const float> x, float sample_rate) {
  const std::size_t n = x.size();
  if (n < 128) return std::nullopt;
  const PitchPlan plan = pitch_plan(sample_rate);
  const std::size_t step = plan.step;
  if (step != step_) {
    step_ = step;
    // In cycles per input sample: step 4 gives 0.1125, just under the decimated Nyquist limit of
    // 0.125, which keeps aliases out.
    const float cutoff = 0.45f / static_cast<float>(step);
    float sum = 0.0f;
    for (std::size_t t = 0; t < kTaps; ++t) {
      // Distance from the centre tap, where the sinc formula would be 0 / 0 and its limit is used
      // instead.
      const float m = static_cast<float>(t) - 31.0f;
      const float sinc =
          t == 31 ? 2.0f * cutoff
                  : std::sin(2.0f * std::numbers::pi_v<float> * cutoff * m) / (std::numbers::pi_v<float> * m);
      const float weight = 0.54f - 0.46f * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(t) / 62.0f);
      taps_[t] = weight * sinc;
      sum += taps_[t];
    }
    // Taps that sum to 1 pass a constant level unchanged.
    for (float& t : taps_) t /= sum;
  }

  float mean = 0.0f;
  for (const float v : x) mean += v;
  mean /= static_cast<float>(n);
  float power_in = 0.0f;
  for (const float v : x) power_in += (v - mean) * (v - mean);
  power_in /= static_cast<float>(n);

  decimated_.clear();
  // Starts where all 63 taps have input, so no output contains a partly filled filter: 4096
  // samples at step 4 give 1009 outputs.
  for (std::size_t k = 0; k * step + 62 < n; ++k) {
    float y = 0.0f;
    const std::size_t base = k * step + 62;
    for (std::size_t t = 0; t < kTaps; ++t) y += taps_[t] * x[base - t];
    decimated_.push_back(y);
  }
  const std::size_t count = decimated_.size();
  if (count == 0) return std::nullopt;
  float mean_y = 0.0f;
  for (const float v : decimated_) mean_y += v;
  mean_y /= static_cast<float>(count);
  float power_d = 0.0f;
  for (float& v : decimated_) {
    v -= mean_y;
    power_d += v * v;
  }
  power_d /= static_cast<float>(count);
  // Refuses near silence, and input of which less than a ten-thousandth of the power survives the
  // low-pass.
  if (power_d < 1e-9f || power_d < 1e-4f * power_in) return std::nullopt;

  const std::size_t max_lag = plan.max_lag;
  const std::size_t min_lag = plan.min_lag;
  // Leaves a window w longer than max_lag, while the largest index read, w - 1 + max_lag, is still
  // the last sample.
  if (count <= 2 * max_lag || min_lag >= max_lag) return std::nullopt;
  // Old values may remain after the resize, but the loop rewrites lags 1 to max_lag, and entry 0
  // is not read.
  difference_.resize(max_lag + 1, 1.0f);
  raw_difference_.resize(max_lag + 1, 0.0f);
  const std::size_t w = count - max_lag;
  const float* y = decimated_.data();
  float running = 0.0f;
  for (std::size_t tau = 1; tau <= max_lag; ++tau) {
    float d = 0.0f;
    for (std::size_t i = 0; i < w; ++i) {
      const float e = y[i] - y[i + tau];
      d += e * e;
    }
    running += d;
    raw_difference_[tau] = d;
    // The difference divided by the mean of all differences up to this lag: near 1 means no better
    // than average, near 0 a close repeat.
    difference_[tau] = running > 1e-20f ? d * static_cast<float>(tau) / running : 1.0f;
  }
  const float* dn = difference_.data();
  // Takes the first dip below 0.15 rather than the deepest, since multiples of the period also
  // dip, then walks down to the bottom of that dip.
  std::size_t tau = min_lag;
  while (tau < max_lag && !(dn[tau] < 0.15f)) ++tau;
  if (tau >= max_lag) return std::nullopt;
  while (tau + 1 < max_lag && dn[tau + 1] < dn[tau]) ++tau;
  // A weak dip may be half the true period. With 0.12 at lag 20 and 0.04 at lag 40 the longer lag
  // wins, being under half of 0.12. The bound keeps the neighbour after each candidate inside the
  // arrays.
  if (2 * tau + 1 < max_lag && dn[tau] > 0.01f) {
    std::size_t best = 2 * tau - 1;
    for (const std::size_t c : {2 * tau, 2 * tau + 1})
      if (std::strong_order(dn[c], dn[best]) < 0) best = c;
    if (dn[best] < 0.5f * dn[tau]) tau = best;
  }
  // The vertex of the parabola through the raw differences around the chosen lag: the
  // normalised ones lean towards longer lags (their running mean grows with the lag), which
  // put a 440 Hz tone a cent sharp.
  const float b = dn[tau];
  const float* raw = raw_difference_.data();
  const float a = raw[tau - 1], mid = raw[tau], c = raw[tau + 1];
  const float den = a - 2.0f * mid + c;
  // The vertex lies towards the smaller neighbour: a = 4, mid = 1, c = 2 give den = 4 and delta =
  // +0.25. A flat curve has no vertex and keeps the whole lag.
  const float delta = std::fabs(den) > 1e-12f ? std::clamp((a - c) * 0.5f / den, -0.5f, 0.5f) : 0.0f;
  const float f = plan.decimated_rate / (static_cast<float>(tau) + delta);
  // The refinement can push the result just past the range; the negated test also refuses NaN.
  if (!(f >= 50.0f && f <= 1200.0f)) return std::nullopt;
  return PitchReading{f, 1.0f - b};
}

// Note 69 is the reference pitch: 442 Hz against 440 gives x = 69.079, which reads as A4 at about
// +7.9 cents.
NoteReading note_of(float frequency, float reference_hz) {
  static constexpr const char* kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const float x = 12.0f * std::log2(frequency / reference_hz) + 69.0f;
  const std::int32_t n = core::saturating_cast<std::int32_t>(std::round(x));
  const float cents = (x - static_cast<float>(n)) * 100.0f;
  // The remainder of a negative number is negative in C++, so 12 is added: n = -1 gives index 11,
  // B. The octave uses floor for the same reason and becomes -2.
  const std::int32_t index = ((n % 12) + 12) % 12;
  const std::int32_t octave = static_cast<std::int32_t>(std::floor(static_cast<double>(n) / 12.0)) - 1;
  return {n, fmt::format("{}{}", kNames[index], octave), cents};
}

}  // namespace brimholt::analysis
