/*
 * Splits the signal into overlapping frames, turns down the bins that lie near their tracked noise
 * floor and blends the result with an equally delayed dry signal. process_sample reads each ring
 * slot before reusing it, which makes the delay one frame, and once per hop it hands over to
 * analyse_frame. That runs the channels one after the other through the same scratch buffers, with
 * update_bin setting the masks, and adds the new frame into the output rings. The ring position
 * must already have moved on by then, so that it marks the oldest sample.
 */
#include "brimholt_noise_suppressor/src/dsp/engine/noise_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace brimholt::noise {

namespace {

// Keeps the single-precision powers finite: a Hann-windowed frame of 8192 samples at this level
// sums to about 4e9 in one bin, whose square is still far below the float maximum.
constexpr float kInputLimit = 1e6f;
// Serves both as the lower bound of the divisors in update_bin and as the total power under which
// a frame counts as silence.
constexpr float kTiny = 1e-20f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Overlap-add of four periodic-Hann-squared frames per hop sums to 1.5.
constexpr float kResynthesisScale = 0.6666667f;
constexpr double kWindowPower = 0.375;  // the mean of the Hann window squared

// The share of the old value a one-pole smoother keeps per frame, so a larger result is slower. At
// 48 kHz there are 187.5 frames a second, and 0.04 s gives exp(-1 / 7.5), about 0.875.
float coefficient(double seconds, float frame_rate) {
  return static_cast<float>(std::exp(-1.0 / (seconds * static_cast<double>(frame_rate))));
}

// The finite test has to come first, because std::clamp would pass a NaN through.
float clamp_or(float v, float lo, float hi, float fallback) {
  return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

void sort2(float& a, float& b) noexcept {
  const float lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

}  // namespace

float engine_rate(float sample_rate_hz) noexcept {
  return std::isfinite(sample_rate_hz) ? std::clamp(sample_rate_hz, 1000.0f, 384000.0f) : 48000.0f;
}

// At 44100 Hz the span is 926 samples and N is 1024; at 1000 Hz it is 21, and the lower limit
// makes it 256. Both limits are powers of two, so N stays one and divides evenly into four hops.
std::uint32_t frame_length_at(float sample_rate_hz) noexcept {
  const double span = std::floor(0.021 * static_cast<double>(engine_rate(sample_rate_hz)));
  const auto samples = static_cast<std::uint32_t>(span);
  const std::uint32_t n = samples < 2 ? 1u : std::bit_ceil(samples);
  return std::clamp<std::uint32_t>(n, 256, 8192);
}

OrderPair second_and_median(float v0, float v1, float v2, float v3, float v4) noexcept {
  // The nine comparators that sort five values.
  sort2(v0, v1);
  sort2(v3, v4);
  sort2(v2, v4);
  sort2(v2, v3);
  sort2(v0, v3);
  sort2(v0, v2);
  sort2(v1, v4);
  sort2(v1, v3);
  sort2(v1, v2);
  return {v1, v2};
}

// Members initialise in the order the header declares them, and each step here leans on earlier
// ones: n_ gives hop_, hop_ gives frame_rate_, and that gives the coefficients. The last two must
// match the defaults of attack_ms_ and release_ms_, since update_mask_times recomputes a
// coefficient only when its time changes.
NoiseSuppressorEngine::NoiseSuppressorEngine(float sample_rate_hz)
    : rate_(engine_rate(sample_rate_hz)),
      n_(frame_length_at(sample_rate_hz)),
      hop_(n_ / 4),
      frame_rate_(rate_ / static_cast<float>(hop_)),
      a_p_(coefficient(0.04, frame_rate_)),
      a_f_(coefficient(0.25, frame_rate_)),
      a_s_(coefficient(20.0, frame_rate_)),
      a_r_(coefficient(0.75, frame_rate_)),
      subwindow_len_(
          std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(0.5 * static_cast<double>(frame_rate_))), 1)),
      window_(n_),
      neighbourhood_(n_ / 2 + 1),
      frame_(n_),
      spectrum_(n_ / 2 + 1),
      power_(n_ / 2 + 1),
      fft_(n_),
      crossfade_(rate_, 0),
      hum_(rate_),
      attack_coef_(coefficient(0.001, frame_rate_)),
      release_coef_(coefficient(0.18, frame_rate_)) {
  const std::size_t bins = n_ / 2 + 1;
  for (ChannelState& ch : channels_) {
    ch.input_ring.resize(n_);
    ch.residual_ring.resize(n_);
    ch.output_ring.resize(n_);
    ch.smoothed_power.resize(bins);
    ch.noise_floor.resize(bins);
    ch.mask.resize(bins);
    ch.window_min.resize(bins);
    ch.previous_min.resize(bins);
  }
  for (std::size_t i = 0; i < n_; ++i)
    window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / n_));
  // Neighbourhoods of twice the equivalent rectangular bandwidth, 100..900 Hz, at least 4
  // bins: wide enough to step over a tone's main lobe.
  const double bin_hz = static_cast<double>(rate_) / n_;
  // At 48 kHz a bin is 46.875 Hz wide. Bin 0 gets the minimum span of 100 Hz, which is 2 bins and
  // is raised to 4; bin 64, at 3 kHz, gets about 697 Hz, or 15 bins.
  for (std::size_t k = 0; k < bins; ++k) {
    const double erb = 24.7 * (4.37 * static_cast<double>(k) * bin_hz / 1000.0 + 1.0);
    const double span = std::min(std::max(2.0 * erb, 100.0), 900.0);
    neighbourhood_[k] = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(span / bin_hz)), 4);
  }
  reset();
}

void NoiseSuppressorEngine::reset() noexcept {
  for (ChannelState& ch : channels_) {
    std::fill(ch.input_ring.begin(), ch.input_ring.end(), 0.0f);
    std::fill(ch.residual_ring.begin(), ch.residual_ring.end(), 0.0f);
    std::fill(ch.output_ring.begin(), ch.output_ring.end(), 0.0f);
    std::fill(ch.smoothed_power.begin(), ch.smoothed_power.end(), 0.0f);
    std::fill(ch.noise_floor.begin(), ch.noise_floor.end(), 0.0f);
    std::fill(ch.mask.begin(), ch.mask.end(), 1.0f);
    // Infinity lets the first local floor become the minimum, whatever its value.
    std::fill(ch.window_min.begin(), ch.window_min.end(), kInfinity);
    std::fill(ch.previous_min.begin(), ch.previous_min.end(), kInfinity);
    ch.tracking = false;
  }
  std::fill(frame_.begin(), frame_.end(), 0.0f);
  std::fill(spectrum_.begin(), spectrum_.end(), std::complex<float>{});
  hum_.reset();
  position_ = 0;
  hop_count_ = 0;
  filled_ = 0;
  subwindow_count_ = 0;
  energy_gain_ = 1.0f;
  aligned_dry_ = {};
  crossfade_.reset();
}

// Samples the smoothed power at five points spaced one neighbourhood apart, so a narrow tone
// raises few of them. The median is the estimate, capped at four times the second smallest: 1, 1,
// 9, 9, 9 gives 4, not 9. Points beyond either end repeat the edge bin, so at bin 0 three of the
// five are the same and the median is that bin's own power.
float NoiseSuppressorEngine::local_floor(std::size_t channel, std::size_t k) const noexcept {
  const std::vector<float>& d = channels_[channel].smoothed_power;
  const auto n = static_cast<std::ptrdiff_t>(neighbourhood_[k]);
  const auto last = static_cast<std::ptrdiff_t>(n_ / 2);
  const auto at = [&](std::ptrdiff_t i) { return d[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, last))]; };
  const auto kk = static_cast<std::ptrdiff_t>(k);
  const OrderPair q = second_and_median(at(kk - 2 * n), at(kk - n), at(kk), at(kk + n), at(kk + 2 * n));
  return std::max(std::min(4.0f * q.second, q.median), kTiny);
}

core::StereoFrame NoiseSuppressorEngine::process_sample(core::StereoFrame input,
                                                        const SuppressorSettings& settings) noexcept {
  // Taken before filled_ is incremented, so both channels see the same state and it first holds
  // for the sample after a complete frame.
  const bool window_full = filled_ == n_;
  const float in[2] = {input.left, input.right};
  float dry[2];
  float processed[2];
  for (std::size_t c = 0; c < 2; ++c) {
    ChannelState& ch = channels_[c];
    dry[c] = ch.input_ring[position_];
    // Until a whole frame has come in, the slot holds only the transforms' rounding of the
    // zeros before the start: the first frame of output is exact silence.
    processed[c] = window_full ? ch.output_ring[position_] : 0.0f;
    // Cleared once read, because later frames add into this slot and would otherwise pile up on
    // the old output.
    ch.output_ring[position_] = 0.0f;
    const float x = std::isfinite(in[c]) ? std::clamp(in[c], -kInputLimit, kInputLimit) : 0.0f;
    ch.input_ring[position_] = x;
    ch.residual_ring[position_] = hum_.step(c, x, window_full);
  }
  hum_.advance();
  aligned_dry_ = {dry[0], dry[1]};
  position_ = position_ + 1 == n_ ? 0 : position_ + 1;
  filled_ = std::min<std::uint64_t>(filled_ + 1, n_);
  if (++hop_count_ == hop_) {
    hop_count_ = 0;
    analyse_frame(settings);
  }

  // Suppress sets the wet weight (2 - s) s: half of Suppress is three quarters wet.
  const float s = settings.suppress;
  float y[2] = {dry[0], dry[1]};
  if (!std::isfinite(s)) {
    wet_ = 0.0f;
  } else {
    const float amount = std::max(s, 0.0f);
    wet_ = amount > 1.0f ? 1.0f : (2.0f - amount) * amount;
    // At zero the dry sample goes out bit for bit, without passing through the blend's rounding.
    if (amount != 0.0f)
      for (std::size_t c = 0; c < 2; ++c) y[c] = dry[c] + (processed[c] - dry[c]) * wet_;
  }
  const core::CrossfadeMix mix = crossfade_.advance_mix(settings.bypass, settings.delta);
  return {core::delay_output(y[0], dry[0], mix), core::delay_output(y[1], dry[1], mix)};
}

void NoiseSuppressorEngine::update_mask_times(float attack_ms, float release_ms) noexcept {
  const float a = clamp_or(attack_ms, 0.1f, 50.0f, 1.0f);
  const float r = clamp_or(release_ms, 10.0f, 5000.0f, 180.0f);
  if (a != attack_ms_) {
    attack_ms_ = a;
    attack_coef_ = coefficient(static_cast<double>(a) * 0.001, frame_rate_);
  }
  if (r != release_ms_) {
    release_ms_ = r;
    release_coef_ = coefficient(static_cast<double>(r) * 0.001, frame_rate_);
  }
}

void NoiseSuppressorEngine::analyse_frame(const SuppressorSettings& settings) noexcept {
  update_mask_times(settings.attack_ms, settings.release_ms);
  const std::uint64_t next = subwindow_count_ + 1;
  // Decided once per frame, so both channels close their sub-window together; at 48 kHz that is
  // every 94 frames.
  const bool rollover = next >= subwindow_len_;
  subwindow_count_ = rollover ? 0 : next;

  double sum_out = 0.0;
  double sum_in = 0.0;
  for (std::size_t c = 0; c < 2; ++c) analyse_channel(c, rollover, sum_out, sum_in);
  // The ratio of masked output energy to raw input energy, so removed hum counts as reduction too.
  // Near-silent input reports 1 instead of dividing by almost nothing.
  if (sum_in > 1e-30) {
    const double g = std::sqrt(sum_out / sum_in);
    energy_gain_ = std::isnan(g) ? 1.0f : static_cast<float>(std::min(g, 1.0));
  } else {
    energy_gain_ = 1.0f;
  }
}

void NoiseSuppressorEngine::analyse_channel(std::size_t c, bool rollover, double& sum_out, double& sum_in) noexcept {
  ChannelState& ch = channels_[c];
  const std::size_t n = n_;
  const std::size_t half = n / 2;
  const auto start = static_cast<std::size_t>(position_);

  // The frame, oldest sample first: the windowed residual, and the input's windowed energy.
  double energy = 0.0;
  for (std::size_t j = 0, i = start; j < n; ++j, i = i + 1 == n ? 0 : i + 1) {
    frame_[j] = ch.residual_ring[i] * window_[j];
    const float u = ch.input_ring[i] * window_[j];
    energy += static_cast<double>(u) * static_cast<double>(u);
  }
  // The unscaled transform holds N times the energy of the time signal, so this factor puts the
  // input on the same scale as the output sum below.
  sum_in += energy * static_cast<double>(n);
  // Dividing by the window's mean power undoes the Hann weighting: a steady 0.02 reads as about
  // 4e-4. The result governs adaptation over the samples that follow.
  hum_.set_quietness(c, energy / (kWindowPower * static_cast<double>(n)));

  fft_.forward(frame_, spectrum_);

  const float inv_n2 = 1.0f / (static_cast<float>(n) * static_cast<float>(n));
  float total = 0.0f;
  // The whole spectrum is smoothed before any bin is updated, because local_floor looks at
  // neighbours on both sides and would otherwise mix this frame with the last.
  for (std::size_t k = 0; k <= half; ++k) {
    const float p = std::norm(spectrum_[k]) * inv_n2;
    power_[k] = p;
    ch.smoothed_power[k] = ch.tracking ? (ch.smoothed_power[k] - p) * a_p_ + p : p;
    total += p;
  }

  // Digital silence freezes the floors, the minima and the mask.
  if (filled_ == n_ && total > kTiny) {
    // tracking is set only after the loop, so on the first frame each bin takes its floor directly
    // instead of easing up from 0.
    for (std::size_t k = 0; k <= half; ++k) update_bin(c, k, power_[k]);
    ch.tracking = true;
  }
  if (rollover) {
    std::copy(ch.window_min.begin(), ch.window_min.end(), ch.previous_min.begin());
    std::fill(ch.window_min.begin(), ch.window_min.end(), kInfinity);
  }

  double out = 0.0;
  for (std::size_t k = 0; k <= half; ++k) {
    const float m = ch.mask[k];
    // The bins at 0 and N/2 occur once in the full spectrum; the others stand for a mirrored pair
    // and count twice.
    const double weight = k == 0 || k == half ? 1.0 : 2.0;
    out += static_cast<double>(std::norm(spectrum_[k])) * static_cast<double>(m * m) * weight;
    spectrum_[k] *= m;
  }
  sum_out += out;

  fft_.inverse(spectrum_, frame_);
  const float scale = kResynthesisScale / static_cast<float>(n);
  // The window is applied a second time here, giving the squared Hann that the scale assumes.
  // Writing begins at the oldest slot, which the next sample reads, so the frame comes out N
  // samples after it went in, level with the dry signal.
  for (std::size_t k = 0, i = start; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
    ch.output_ring[i] += frame_[k] * window_[k] * scale;
}

void NoiseSuppressorEngine::update_bin(std::size_t c, std::size_t k, float power) noexcept {
  ChannelState& ch = channels_[c];
  const float local = local_floor(c, k);
  // Updated before the floor reads it, so lowest is finite even right after a rollover has set the
  // minimum to infinity.
  ch.window_min[k] = std::fmin(ch.window_min[k], local);

  // The floor follows a falling or steady background within 250 ms; a rise beyond 2.5 times
  // is taken within 750 ms once both sub-window minima confirm it, else over 20 s.
  float& floor = ch.noise_floor[k];
  if (!ch.tracking) {
    floor = local;
  } else {
    const float old = floor;
    const float lowest = std::fmin(ch.window_min[k], ch.previous_min[k]);
    // With an old floor of 1e-6, a local value of 2e-6 is followed at once. At 4e-6 the floor
    // moves toward the lowest recent minimum instead, and slowly until that minimum has itself
    // passed 2.5e-6, so a passage of speech or music is not quickly learnt as noise.
    if (local <= 2.5f * old)
      floor = (old - local) * a_f_ + local;
    else if (lowest > 2.5f * old)
      floor = (old - lowest) * a_r_ + lowest;
    else
      floor = (old - lowest) * a_s_ + lowest;
  }

  const float v = std::max(floor, kTiny);
  const float d = ch.smoothed_power[k];
  // A sudden onset uses this frame's raw power, since the smoothed value would lag and dull the
  // attack.
  const float q = power > 16.0f * v ? std::fmax(power, d) : d;
  const float snr = std::max(q, kTiny) / v;
  // At an snr of 1 the bracket is negative and the floor applies, giving a gain of about 0.063. At
  // 6 the root is 0.88 and a blend of one third lifts it to 0.92; from 12 on the target is exactly
  // 1.
  const float g0 = std::sqrt(std::max(1.0f - 1.35f / snr, kGainFloor));
  const float blend = std::clamp((snr - 3.0f) / 9.0f, 0.0f, 1.0f);
  const float target = g0 + (1.0f - g0) * blend;
  if (hold_unity_mask_) return;
  float& m = ch.mask[k];
  // The attack time applies only to a rise with snr above 3. Weaker rises move at the release
  // speed, so small fluctuations of the noise barely open the mask.
  const float coef = snr > 3.0f && target > m ? attack_coef_ : release_coef_;
  m = (m - target) * coef + target;
}

}  // namespace brimholt::noise
