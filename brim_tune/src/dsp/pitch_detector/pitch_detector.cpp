#include "brim_tune/src/dsp/pitch_detector/pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <immintrin.h>

#include "brim_tune/src/dsp/engine/tune_math.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/dsp/cpu_vectors.h"

namespace brimholt::tune {

namespace {

constexpr float kSilence = 0.0001f;     // RMS below which a hop carries no signal
constexpr float kHysteresis = 0.05f;    // threshold added while voiced
constexpr float kSwitchMargin = 0.03f;  // confidence the other channel may lack and still win
constexpr float kLowestHz = 50.0f;
constexpr float kHighestHz = 1200.0f;

float semitones(float a, float b) noexcept { return 12.0f * std::log2(a / b); }

}  // namespace

namespace {

float reduce(__m128 sum) noexcept {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// The same sums with 256-bit vectors: the low and high halves of each accumulator are the
// 128-bit accumulators q0, q1 (and q2, q3), so every partial sum and the reduction are the
// same operations in the same order, and the two channels share each load of the taps.
// `length` is a multiple of 16.
__attribute__((target("avx"))) void fir_pair_256(const float* taps, std::size_t length, const float* left,
                                                 const float* right, float& yl, float& yr) noexcept {
  __m256 l01 = _mm256_setzero_ps(), l23 = _mm256_setzero_ps();
  __m256 r01 = _mm256_setzero_ps(), r23 = _mm256_setzero_ps();
  for (std::size_t i = 0; i < length; i += 16) {
    const __m256 t01 = _mm256_loadu_ps(taps + i);
    const __m256 t23 = _mm256_loadu_ps(taps + i + 8);
    l01 = _mm256_add_ps(l01, _mm256_mul_ps(t01, _mm256_loadu_ps(left + i)));
    l23 = _mm256_add_ps(l23, _mm256_mul_ps(t23, _mm256_loadu_ps(left + i + 8)));
    r01 = _mm256_add_ps(r01, _mm256_mul_ps(t01, _mm256_loadu_ps(right + i)));
    r23 = _mm256_add_ps(r23, _mm256_mul_ps(t23, _mm256_loadu_ps(right + i + 8)));
  }
  const __m128 sl = _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(l01), _mm256_extractf128_ps(l01, 1)),
                               _mm_add_ps(_mm256_castps256_ps128(l23), _mm256_extractf128_ps(l23, 1)));
  const __m128 sr = _mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(r01), _mm256_extractf128_ps(r01, 1)),
                               _mm_add_ps(_mm256_castps256_ps128(r23), _mm256_extractf128_ps(r23, 1)));
  // Lanes (0 + 1) + (2 + 3) of both channels at once.
  const __m128 lo = _mm_unpacklo_ps(sl, sr);                    // l0 r0 l1 r1
  const __m128 hi = _mm_unpackhi_ps(sl, sr);                    // l2 r2 l3 r3
  const __m128 pair01 = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));  // l0+l1, r0+r1
  const __m128 pair23 = _mm_add_ps(hi, _mm_movehl_ps(hi, hi));  // l2+l3, r2+r3
  const __m128 y = _mm_add_ps(pair01, pair23);
  yl = _mm_cvtss_f32(y);
  yr = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
}

}  // namespace

// The low-pass outputs of both channels for the 127 samples at `left` and `right` (plus the
// pad sample): per channel sixteen partial sums, lane i of the four 128-bit accumulators
// summing the taps i, i + 16, i + 32 ..., reduced as ((q0 + q1) + (q2 + q3)), then lanes
// (0 + 1) + (2 + 3).
void PitchDetector::fir_pair(const float* left, const float* right, float& yl, float& yr) const noexcept {
  if (wide_) {
    fir_pair_256(taps_.data(), kPaddedTaps, left, right, yl, yr);
    return;
  }
  const auto one = [this](const float* oldest_first) noexcept {
    __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (std::size_t i = 0; i < kPaddedTaps; i += 16) {
      for (std::size_t q = 0; q < 4; ++q) {
        const __m128 t = _mm_loadu_ps(taps_.data() + i + 4 * q);
        const __m128 x = _mm_loadu_ps(oldest_first + i + 4 * q);
        acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(t, x));
      }
    }
    return reduce(_mm_add_ps(_mm_add_ps(acc[0], acc[1]), _mm_add_ps(acc[2], acc[3])));
  };
  yl = one(left);
  yr = one(right);
}

namespace {

// The difference function's lag groups in 256-bit vectors, laid out as difference lays out
// its 128-bit ones (below). Returns the first lag left for the narrower code.
template <std::size_t kVectors>
__attribute__((target("avx"))) void difference_group_256(const float* frame, std::size_t h, std::size_t m,
                                                         std::size_t tau_hi, float* out, std::size_t& tau) noexcept {
  constexpr std::size_t kWidth = 8 * kVectors;
  for (; tau + kWidth - 1 <= tau_hi; tau += kWidth) {
    __m256 acc[kVectors];
    for (std::size_t q = 0; q < kVectors; ++q) acc[q] = _mm256_setzero_ps();
    for (std::size_t j = h; j < m; ++j) {
      const __m256 x = _mm256_set1_ps(frame[j]);
      const float* back = frame + j - tau - (kWidth - 1);
      for (std::size_t q = 0; q < kVectors; ++q) {
        const __m256 e = _mm256_sub_ps(x, _mm256_loadu_ps(back + 8 * q));
        acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(e, e));
      }
    }
    alignas(32) float lanes[kWidth];
    for (std::size_t q = 0; q < kVectors; ++q) _mm256_store_ps(lanes + 8 * q, acc[q]);
    for (std::size_t k = 0; k < kWidth; ++k) out[tau + kWidth - 1 - k] = lanes[k];
  }
}

__attribute__((target("avx"))) std::size_t difference_256(const float* frame, std::size_t h, std::size_t m,
                                                          std::size_t tau_hi, float* out) noexcept {
  std::size_t tau = 1;
  // The widest groups first, then narrower ones for the rest, so that few passes over the
  // frame are left for the last lags.
  difference_group_256<8>(frame, h, m, tau_hi, out, tau);
  difference_group_256<4>(frame, h, m, tau_hi, out, tau);
  difference_group_256<2>(frame, h, m, tau_hi, out, tau);
  difference_group_256<1>(frame, h, m, tau_hi, out, tau);
  return tau;
}

}  // namespace

// d(tau) = sum over j = h .. m - 1 of (frame[j] - frame[j - tau])^2 for tau = 1 .. tau_hi, into
// out[tau]. Many lags at a time: each lag's sum still runs over j in order (a subtraction, a
// product, a sum, no fused step), so every value is the plain loop's, bit for bit, and the
// independent sums fill the vector lanes. Within a group, lane k holds lag tau + width - 1 -
// k, so that its samples are read forward.
void PitchDetector::difference(const float* frame, std::size_t h, std::size_t m, std::size_t tau_hi, float* out,
                               bool wide) noexcept {
  std::size_t tau = wide ? difference_256(frame, h, m, tau_hi, out) : 1;
  auto group = [&]<std::size_t kVectors>() {
    constexpr std::size_t kWidth = 4 * kVectors;
    for (; tau + kWidth - 1 <= tau_hi; tau += kWidth) {
      __m128 acc[kVectors];
      for (std::size_t q = 0; q < kVectors; ++q) acc[q] = _mm_setzero_ps();
      for (std::size_t j = h; j < m; ++j) {
        const __m128 x = _mm_set1_ps(frame[j]);
        const float* back = frame + j - tau - (kWidth - 1);
        for (std::size_t q = 0; q < kVectors; ++q) {
          const __m128 e = _mm_sub_ps(x, _mm_loadu_ps(back + 4 * q));
          acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(e, e));
        }
      }
      alignas(16) float lanes[kWidth];
      for (std::size_t q = 0; q < kVectors; ++q) _mm_store_ps(lanes + 4 * q, acc[q]);
      for (std::size_t k = 0; k < kWidth; ++k) out[tau + kWidth - 1 - k] = lanes[k];
    }
  };
  group.template operator()<8>();
  group.template operator()<1>();
  for (; tau <= tau_hi; ++tau) {
    float acc = 0.0f;
    for (std::size_t j = h; j < m; ++j) {
      const float e = frame[j] - frame[j - tau];
      acc += e * e;
    }
    out[tau] = acc;
  }
}

std::size_t argmin_in_range(const float* values, std::size_t first, std::size_t last) noexcept {
  std::size_t best = first;
  for (std::size_t i = first + 1; i <= last; ++i)
    if (values[i] < values[best]) best = i;
  return best;
}

PitchDetector::PitchDetector(float sample_rate_hz) : sample_rate_(std::fmax(sample_rate_hz, 8000.0f)) {
  const float r = sample_rate_;
  window_ = std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(std::ceil(r * 2048.0f / 44100.0f)), 512);
  decimation_ = std::max<std::uint64_t>(round_to_samples(r / 12000.0f), 1);
  until_decimation_ = decimation_;
  decimated_rate_ = r / static_cast<float>(decimation_);
  decimated_len_ = (window_ + decimation_ - 1) / decimation_;
  half_ = static_cast<std::size_t>(decimated_len_ / 2);
  hop_ = std::max<std::uint64_t>(round_to_samples(512.0f * r / 48000.0f), 1);
  tau_min_ = std::max<std::size_t>(core::saturating_cast<std::size_t>(std::floor(decimated_rate_ / kHighestHz)), 2);
  tau_max_ =
      std::min<std::size_t>(core::saturating_cast<std::size_t>(std::ceil(decimated_rate_ / kLowestHz)), half_ - 1);

  wide_available_ = dsp::widest_cpu_vectors() >= dsp::CpuVectors::k256;
  wide_ = wide_available_;

  ring_left_.assign(decimated_len_, 0.0f);
  ring_right_.assign(decimated_len_, 0.0f);
  frame_.assign(decimated_len_, 0.0f);
  cmnd_.assign(half_, 0.0f);

  // Windowed-sinc low-pass at 0.45 of the decimated rate, normalised to unit gain at DC.
  const float g = 0.9f / static_cast<float>(decimation_);
  const float pi = std::numbers::pi_v<float>;
  std::array<float, kTaps> taps{};
  float sum = 0.0f;
  for (std::size_t i = 0; i < kTaps; ++i) {
    const float n = static_cast<float>(i) - 63.0f;
    const float ideal = i == 63 ? g : std::sin(g * pi * n) / (pi * n);
    const float hamming = 0.54f - 0.46f * std::cos(2.0f * pi * static_cast<float>(i) / 126.0f);
    taps[i] = ideal * hamming;
    sum += taps[i];
  }
  if (sum > 0.0f)
    for (float& t : taps) t /= sum;
  // taps[k] meets the sample k steps older than the newest: stored oldest first.
  for (std::size_t k = 0; k < kTaps; ++k) taps_[kTaps - 1 - k] = taps[k];
}

void PitchDetector::reset() noexcept {
  history_left_.fill(0.0f);
  history_right_.fill(0.0f);
  std::fill(ring_left_.begin(), ring_left_.end(), 0.0f);
  std::fill(ring_right_.begin(), ring_right_.end(), 0.0f);
  std::fill(frame_.begin(), frame_.end(), 0.0f);
  std::fill(cmnd_.begin(), cmnd_.end(), 0.0f);
  energy_left_ = 0.0f;
  energy_right_ = 0.0f;
  fir_pos_ = 0;
  until_decimation_ = decimation_;
  write_pos_ = 0;
  hop_count_ = 0;
  samples_seen_ = 0;
  switch_count_ = 0;
  miss_count_ = 0;
  jump_count_ = 0;
  voiced_ = false;
  confidence_ = 0.0f;
  jump_pending_ = false;
  track_left_ = true;
}

PitchEstimate PitchDetector::push(float left, float right) noexcept {
  const float l = core::finite_or_zero(left);
  const float r = core::finite_or_zero(right);
  history_left_[fir_pos_] = l;
  history_left_[fir_pos_ + kTaps] = l;
  history_right_[fir_pos_] = r;
  history_right_[fir_pos_ + kTaps] = r;
  energy_left_ += l * l;
  energy_right_ += r * r;
  ++samples_seen_;
  ++hop_count_;
  if (--until_decimation_ == 0) {
    until_decimation_ = decimation_;
    float yl = 0.0f;
    float yr = 0.0f;
    fir_pair(history_left_.data() + fir_pos_ + 1, history_right_.data() + fir_pos_ + 1, yl, yr);
    ring_left_[write_pos_] = yl;
    ring_right_[write_pos_] = yr;
    write_pos_ = write_pos_ + 1 == decimated_len_ ? 0 : write_pos_ + 1;
  }
  fir_pos_ = fir_pos_ + 1 == kTaps ? 0 : fir_pos_ + 1;
  if (hop_count_ < hop_) return {VoiceState::None, 0.0f};
  return hop_analysis();
}

PitchEstimate PitchDetector::hop_analysis() noexcept {
  hop_count_ = 0;
  const float cur = track_left_ ? energy_left_ : energy_right_;
  const float oth = track_left_ ? energy_right_ : energy_left_;
  const bool louder = oth > 4.0f * cur && oth > 1e-8f;
  switch_count_ =
      louder ? (switch_count_ == std::numeric_limits<std::uint64_t>::max() ? switch_count_ : switch_count_ + 1) : 0;
  energy_left_ = 0.0f;
  energy_right_ = 0.0f;

  const auto hop = static_cast<float>(hop_);
  const float rms_cur = std::sqrt(cur / hop);
  const float rms_oth = std::sqrt(oth / hop);
  const bool ready = samples_seen_ >= window_ / 2;

  Analysis current;
  if (ready && rms_cur >= kSilence) current = analyze(track_left_);

  const bool sustained = louder && switch_count_ >= 3;
  const bool usable = ready && rms_oth >= kSilence;
  const bool try_other = (current.voiced && sustained && usable) ||
                         (!current.voiced && miss_count_ == 0 && usable && (rms_cur < kSilence || sustained)) ||
                         (!current.voiced && miss_count_ > 0 && usable);
  if (try_other) {
    const float saved_confidence = confidence_;
    const bool saved_pending = jump_pending_;
    const float saved_jump_hz = jump_hz_;
    const std::uint64_t saved_jump_count = jump_count_;
    const Analysis other = analyze(!track_left_);
    if (other.voiced && (!current.voiced || confidence_ + kSwitchMargin >= saved_confidence)) {
      track_left_ = !track_left_;
      switch_count_ = 0;
      miss_count_ = 0;
      voiced_ = true;
      hz_ = other.hz;
      return {VoiceState::Voiced, other.hz};
    }
    confidence_ = saved_confidence;
    jump_pending_ = saved_pending;
    jump_hz_ = saved_jump_hz;
    jump_count_ = saved_jump_count;
    switch_count_ = 0;
    if (other.voiced) {  // both voiced, the tracked channel clearly more periodic
      miss_count_ = 0;
      voiced_ = true;
      hz_ = current.hz;
      return {VoiceState::Voiced, current.hz};
    }
  }
  if (current.voiced) {
    miss_count_ = 0;
    voiced_ = true;
    hz_ = current.hz;
    return {VoiceState::Voiced, current.hz};
  }
  // A miss. The first one while signal is present repeats the previous estimate.
  ++miss_count_;
  if (rms_cur < kSilence || miss_count_ >= 2) {
    voiced_ = false;
    confidence_ = 0.0f;
    jump_pending_ = false;
    jump_count_ = 0;
    return {VoiceState::Unvoiced, hz_};
  }
  return {voiced_ ? VoiceState::Voiced : VoiceState::Unvoiced, hz_};
}

PitchDetector::Analysis PitchDetector::analyze(bool left) noexcept {
  const std::size_t m = static_cast<std::size_t>(decimated_len_);
  const std::size_t h = half_;
  if (tau_min_ >= tau_max_) return {};
  const std::size_t available =
      static_cast<std::size_t>(std::min<std::uint64_t>(decimated_len_, samples_seen_ / decimation_));
  if (available <= tau_min_ + h) return {};
  const std::size_t tau_hi = std::min(available - h, tau_max_);
  if (tau_min_ > tau_hi) return {};

  // The channel's ring in time order, oldest first.
  const std::vector<float>& ring = left ? ring_left_ : ring_right_;
  const auto start = static_cast<std::size_t>(write_pos_);
  std::copy(ring.begin() + static_cast<std::ptrdiff_t>(start), ring.end(), frame_.begin());
  std::copy(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(start),
            frame_.begin() + static_cast<std::ptrdiff_t>(m - start));
  const float* fr = frame_.data();

  float power = 0.0f;
  for (std::size_t j = h; j < m; ++j) power += fr[j] * fr[j];
  if (std::sqrt(power / static_cast<float>(h)) < kSilence) return {};

  // Difference function.
  float* cmnd = cmnd_.data();
  cmnd[0] = 1.0f;
  difference(fr, h, m, tau_hi, cmnd, wide_);

  // Cumulative mean normalisation.
  float running = 0.0f;
  for (std::size_t t = 1; t <= tau_hi; ++t) {
    running += cmnd[t];
    cmnd[t] = running > 1e-12f ? cmnd[t] * static_cast<float>(t) / running : 1.0f;
  }
  if (running <= 1e-10f) return {};

  const float theta = voiced_ ? kThreshold + kHysteresis : kThreshold;
  std::size_t best = 0;
  for (std::size_t t = tau_min_; t < tau_hi; ++t) {
    if (cmnd[t] < theta && cmnd[t + 1] >= cmnd[t] && cmnd[t - 1] >= cmnd[t]) {
      best = t;
      break;
    }
  }
  if (best == 0) {
    if (cmnd[tau_hi] < theta && cmnd[tau_hi - 1] >= cmnd[tau_hi])
      best = tau_hi;
    else
      return {};
  }

  // Sub-octave check: a clearly deeper dip near twice the lag is the true period.
  if (2 * best + 2 <= tau_hi) {
    const std::size_t t2 = argmin_in_range(cmnd, std::max(2 * best - 2, tau_min_), 2 * best + 2);
    if (cmnd[t2] < 0.65f * cmnd[best] && cmnd[best] - cmnd[t2] > 0.008f) best = t2;
  }

  // Parabolic refinement.
  auto tau_f = static_cast<float>(best);
  if (best >= 2 && best < tau_hi) {
    const float denom = 2.0f * (2.0f * cmnd[best] - cmnd[best + 1] - cmnd[best - 1]);
    if (std::fabs(denom) > 1e-12f) tau_f += std::clamp((cmnd[best + 1] - cmnd[best - 1]) / denom, -1.0f, 1.0f);
  }
  if (!std::isfinite(tau_f) || !(tau_f > 0.0f)) return {};
  const float f = decimated_rate_ / tau_f;
  if (f < kLowestHz || f > kHighestHz) return {};

  // Jump guard: a leap of more than seven semitones must be seen on two hops in a row while
  // the previous period still scores as periodic.
  if (voiced_ && std::fabs(semitones(f, hz_)) > 7.0f) {
    const std::uint64_t tp = round_to_samples(decimated_rate_ / hz_);
    const float gp = tp >= tau_min_ && tp <= tau_hi ? cmnd[tp] : 1.0f;
    const std::uint64_t n = jump_pending_ && std::fabs(semitones(f, jump_hz_)) < 1.0f ? jump_count_ + 1 : 1;
    jump_count_ = n;
    jump_pending_ = true;
    jump_hz_ = f;
    if (n < 2 && gp < kThreshold + kHysteresis) return {true, hz_};
  }

  jump_pending_ = false;
  jump_count_ = 0;
  confidence_ = std::clamp(1.0f - cmnd[best], 0.0f, 1.0f);
  return {true, f};
}

}  // namespace brimholt::tune
