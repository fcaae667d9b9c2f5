// Loudness and true-peak measurement. Per frame and channel: the four oversampling phases
// of the true-peak interpolator in single precision (one 4-lane vector), both K-weighting
// sections in double precision and the block energy. Stereo, what every product meters,
// has its own path that runs both channels' filters as one 2-lane vector.
#include "brimholt_core/src/meter/loudness_analyser.h"

#include "framework/dsp/cpu_vectors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define BRIMHOLT_METER_SSE2 1
#else
#define BRIMHOLT_METER_SSE2 0
#endif

namespace brimholt::core {

namespace {

// Interpolation filter of the true-peak measurement: the 48-tap, 4-phase FIR of BS.1770-4
// Annex 2, stored by tap (rows) and phase (columns). Phases 2 and 3 are phases 1 and 0
// reversed, so the set of phases does not depend on the order in which taps meet the window.
alignas(16) constexpr float kInterpolator[12][4] = {
    {0.0017089843750f, -0.0291748046875f, -0.0189208984375f, -0.0083007812500f},
    {0.0109863281250f, 0.0292968750000f, 0.0330810546875f, 0.0148925781250f},
    {-0.0196533203125f, -0.0517578125000f, -0.0582275390625f, -0.0266113281250f},
    {0.0332031250000f, 0.0891113281250f, 0.1015625000000f, 0.0476074218750f},
    {-0.0594482421875f, -0.1665039062500f, -0.2003173828125f, -0.1022949218750f},
    {0.1373291015625f, 0.4650878906250f, 0.7797851562500f, 0.9721679687500f},
    {0.9721679687500f, 0.7797851562500f, 0.4650878906250f, 0.1373291015625f},
    {-0.1022949218750f, -0.2003173828125f, -0.1665039062500f, -0.0594482421875f},
    {0.0476074218750f, 0.1015625000000f, 0.0891113281250f, 0.0332031250000f},
    {-0.0266113281250f, -0.0582275390625f, -0.0517578125000f, -0.0196533203125f},
    {0.0148925781250f, 0.0330810546875f, 0.0292968750000f, 0.0109863281250f},
    {-0.0083007812500f, -0.0189208984375f, -0.0291748046875f, 0.0017089843750f},
};

// Input samples that are not finite count as 0. So do magnitudes below 1e-20 (-400 dBFS):
// they cannot change any published value, and keeping them out stops subnormal products in
// the interpolator.
inline float clean_sample(float x) noexcept {
  const float a = std::fabs(x);
  return (a >= 1e-20f && a <= std::numeric_limits<float>::max()) ? x : 0.0f;
}

// A constant far below anything measurable, added to the K-weighting input. In silence the
// filter states then settle near it instead of decaying into subnormal numbers (which are
// slow); the high-pass removes it, and every value the filters produce stays either 0 or a
// normal number. It changes no published value.
constexpr double kSubnormalGuard = 1e-20;

}  // namespace

namespace {

LoudnessAnalyser::PeakVectors widest_peak_vectors() noexcept {
#if BRIMHOLT_METER_SSE2
  switch (dsp::widest_cpu_vectors()) {
    case dsp::CpuVectors::k512: return LoudnessAnalyser::PeakVectors::k512;
    case dsp::CpuVectors::k256: return LoudnessAnalyser::PeakVectors::k256;
    case dsp::CpuVectors::k128: break;
  }
  return LoudnessAnalyser::PeakVectors::k128;
#else
  return LoudnessAnalyser::PeakVectors::k128;
#endif
}

}  // namespace

void LoudnessAnalyser::set_peak_vectors(PeakVectors w) noexcept {
  peak_vectors_ = w < widest_peak_vectors() ? w : widest_peak_vectors();
}

MeterResult<LoudnessAnalyser> LoudnessAnalyser::create(std::uint32_t channels, std::uint32_t sample_rate_hz) {
  if (channels < kMinChannels || channels > kMaxChannels || sample_rate_hz < kMinSampleRate ||
      sample_rate_hz > kMaxSampleRate) {
    return MeterError::NoMem;
  }
  LoudnessAnalyser a;
  try {
    a.stride_ = (channels + 1) & ~std::size_t{1};
    a.channels_.resize(channels);
    a.filter_.resize(kRows * a.stride_);
    a.histogram_ = std::make_unique<GatingHistogram>();
  } catch (const std::bad_alloc&) {
    return MeterError::NoMem;
  }
  a.channel_count_ = channels;
  a.sample_rate_hz_ = sample_rate_hz;
  a.block_frames_ = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(sample_rate_hz) + 5) / 10);
  a.k_ = design_k_weighting(static_cast<double>(sample_rate_hz));
  a.peak_vectors_ = widest_peak_vectors();
  a.reset();
  return a;
}

void LoudnessAnalyser::reset() noexcept {
  std::fill(channels_.begin(), channels_.end(), Channel{});
  std::fill(filter_.begin(), filter_.end(), 0.0);
  block_energy_.fill(0.0);
  block_ring_pos_ = 0;
  frames_in_block_ = 0;
  completed_blocks_ = 0;
  pending_ = 0;
  histogram_->clear();
}

namespace {

#if BRIMHOLT_METER_SSE2

// The interpolator by phase (rows) and tap (columns), for dot products against the window.
alignas(16) constexpr auto kByPhase = [] {
  struct Table {
    float v[4][12];
  } t{};
  for (int p = 0; p < 4; ++p) {
    for (int k = 0; k < 12; ++k) t.v[p][k] = kInterpolator[k][p];
  }
  return t;
}();

// The newest 12 samples of a channel, oldest first, in three vectors.
struct Window {
  __m128 w0, w1, w2;
};

inline Window load_window(const float* p) noexcept { return {_mm_load_ps(p), _mm_load_ps(p + 4), _mm_load_ps(p + 8)}; }

inline void store_window(float* p, const Window& w) noexcept {
  _mm_store_ps(p, w.w0);
  _mm_store_ps(p + 4, w.w1);
  _mm_store_ps(p + 8, w.w2);
}

// Drops the oldest sample and appends x.
inline Window shift_in(const Window& w, float x) noexcept {
  const __m128 a = _mm_move_ss(w.w0, w.w1);  // w4 w1 w2 w3
  const __m128 b = _mm_move_ss(w.w1, w.w2);  // w8 w5 w6 w7
  const __m128 c = _mm_move_ss(w.w2, _mm_set_ss(x));
  return {_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 3, 2, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 2, 1)),
          _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 3, 2, 1))};
}

// |output| of the four interpolator phases for the window, lane p for phase p.
inline __m128 interpolate(const Window& w) noexcept {
  __m128 s[4];
  for (int p = 0; p < 4; ++p) {
    const float* taps = kByPhase.v[p];
    s[p] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(w.w0, _mm_load_ps(taps)), _mm_mul_ps(w.w1, _mm_load_ps(taps + 4))),
                      _mm_mul_ps(w.w2, _mm_load_ps(taps + 8)));
  }
  // Transpose-and-add: lane p becomes the sum of s[p]'s lanes.
  const __m128 t0 = _mm_add_ps(_mm_unpacklo_ps(s[0], s[1]), _mm_unpackhi_ps(s[0], s[1]));
  const __m128 t1 = _mm_add_ps(_mm_unpacklo_ps(s[2], s[3]), _mm_unpackhi_ps(s[2], s[3]));
  const __m128 sum = _mm_add_ps(_mm_movelh_ps(t0, t1), _mm_movehl_ps(t1, t0));
  return _mm_and_ps(sum, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// maxps returns its second operand when the first is NaN: an overflowing sum is ignored.
inline __m128 keep_peak(__m128 magnitude, __m128 peak) noexcept { return _mm_max_ps(magnitude, peak); }

#endif

// One frame of one channel through the true-peak interpolator: shifts x into the window and
// keeps the largest magnitudes per phase and the sample peak.
inline void true_peak_step(float* window, float* peak, float& sample_peak, float x) noexcept {
#if BRIMHOLT_METER_SSE2
  const Window w = shift_in(load_window(window), x);
  store_window(window, w);
  _mm_store_ps(peak, keep_peak(interpolate(w), _mm_load_ps(peak)));
#else
  for (int k = 0; k < 11; ++k) window[k] = window[k + 1];
  window[11] = x;
  for (int p = 0; p < 4; ++p) {
    float acc = 0.0f;
    for (int k = 0; k < 12; ++k) acc += kInterpolator[k][p] * window[k];
    const float magnitude = std::fabs(acc);
    if (magnitude > peak[p]) peak[p] = magnitude;
  }
#endif
  sample_peak = std::max(sample_peak, std::fabs(x));
}

}  // namespace

#if BRIMHOLT_METER_SSE2
namespace {

// Samples of a channel's history (the window minus its oldest sample) in front of the
// frames being measured, and the frames measured per pass.
constexpr std::size_t kHistory = 11;
constexpr std::size_t kSpan = 64;

// GCC 12 reports the deliberately undefined pass-through operand inside the AVX-512
// intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The true-peak interpolator for frames buf[kHistory .. kHistory + n), buf[0 .. kHistory)
// holding the samples before them: the window of frame t is buf[t .. t + 11]. Each frame's
// four phases are computed exactly as interpolate() computes them (same products, same
// order of additions); frames side by side in a vector instead of taps. The largest
// magnitudes per phase and the largest |sample| go into peak and sample_peak; returns the
// frames done (a whole number of vectors), the caller finishes the rest one at a time.
__attribute__((target("avx512f"))) std::size_t true_peaks_avx512(const float* buf, std::size_t n, __m128& peak,
                                                                 float& sample_peak) noexcept {
  const std::size_t whole = n / 16 * 16;
  if (whole == 0) return 0;
  __m512 best[4] = {_mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps(), _mm512_setzero_ps()};
  __m512 best_sample = _mm512_setzero_ps();
  for (std::size_t t = 0; t < whole; t += 16) {
    __m512 w[12];
    for (std::size_t k = 0; k < 12; ++k) w[k] = _mm512_loadu_ps(buf + t + k);
    for (std::size_t p = 0; p < 4; ++p) {
      __m512 s[4];
      for (std::size_t i = 0; i < 4; ++i) {
        s[i] = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(w[i], _mm512_set1_ps(kInterpolator[i][p])),
                                           _mm512_mul_ps(w[i + 4], _mm512_set1_ps(kInterpolator[i + 4][p]))),
                             _mm512_mul_ps(w[i + 8], _mm512_set1_ps(kInterpolator[i + 8][p])));
      }
      const __m512 sum = _mm512_add_ps(_mm512_add_ps(s[0], s[2]), _mm512_add_ps(s[1], s[3]));
      // maxps keeps its second operand where the first is NaN: an overflowing sum is ignored.
      best[p] = _mm512_max_ps(_mm512_abs_ps(sum), best[p]);
    }
    best_sample = _mm512_max_ps(_mm512_abs_ps(w[11]), best_sample);
  }
  // No lane holds a NaN, so the order of the maxima does not matter.
  alignas(16) float lanes[4];
  for (std::size_t p = 0; p < 4; ++p) lanes[p] = _mm512_reduce_max_ps(best[p]);
  peak = _mm_max_ps(_mm_load_ps(lanes), peak);
  sample_peak = std::max(sample_peak, _mm512_reduce_max_ps(best_sample));
  return whole;
}

#pragma GCC diagnostic pop

__attribute__((target("avx"))) std::size_t true_peaks_avx(const float* buf, std::size_t n, __m128& peak,
                                                          float& sample_peak) noexcept {
  const std::size_t whole = n / 8 * 8;
  if (whole == 0) return 0;
  const __m256 magnitude_mask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  __m256 best[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
  __m256 best_sample = _mm256_setzero_ps();
  for (std::size_t t = 0; t < whole; t += 8) {
    __m256 w[12];
    for (std::size_t k = 0; k < 12; ++k) w[k] = _mm256_loadu_ps(buf + t + k);
    for (std::size_t p = 0; p < 4; ++p) {
      __m256 s[4];
      for (std::size_t i = 0; i < 4; ++i) {
        s[i] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w[i], _mm256_set1_ps(kInterpolator[i][p])),
                                           _mm256_mul_ps(w[i + 4], _mm256_set1_ps(kInterpolator[i + 4][p]))),
                             _mm256_mul_ps(w[i + 8], _mm256_set1_ps(kInterpolator[i + 8][p])));
      }
      const __m256 sum = _mm256_add_ps(_mm256_add_ps(s[0], s[2]), _mm256_add_ps(s[1], s[3]));
      best[p] = _mm256_max_ps(_mm256_and_ps(sum, magnitude_mask), best[p]);
    }
    best_sample = _mm256_max_ps(_mm256_and_ps(w[11], magnitude_mask), best_sample);
  }
  alignas(32) float lanes[8];
  alignas(16) float phase[4];
  for (std::size_t p = 0; p < 4; ++p) {
    _mm256_store_ps(lanes, best[p]);
    phase[p] = *std::max_element(lanes, lanes + 8);
  }
  peak = _mm_max_ps(_mm_load_ps(phase), peak);
  _mm256_store_ps(lanes, best_sample);
  sample_peak = std::max(sample_peak, *std::max_element(lanes, lanes + 8));
  return whole;
}

// The true peak of frames buf[kHistory .. kHistory + n) (see true_peaks_avx512).
inline void true_peaks(const float* buf, std::size_t n, LoudnessAnalyser::PeakVectors width, __m128& peak,
                       float& sample_peak) noexcept {
  std::size_t t = 0;
  switch (width) {
    case LoudnessAnalyser::PeakVectors::k512: t = true_peaks_avx512(buf, n, peak, sample_peak); break;
    case LoudnessAnalyser::PeakVectors::k256: t = true_peaks_avx(buf, n, peak, sample_peak); break;
    case LoudnessAnalyser::PeakVectors::k128: break;
  }
  for (; t < n; ++t) {
    const Window w{_mm_loadu_ps(buf + t), _mm_loadu_ps(buf + t + 4), _mm_loadu_ps(buf + t + 8)};
    peak = keep_peak(interpolate(w), peak);
    sample_peak = std::max(sample_peak, std::fabs(buf[t + kHistory]));
  }
}

}  // namespace
#endif

inline void LoudnessAnalyser::run_stereo(const float* left, const float* right, std::size_t frames) noexcept {
  Channel& cl = channels_[0];
  Channel& cr = channels_[1];
#if BRIMHOLT_METER_SSE2
  if (frames == 0) return;
  const KWeighting& k = k_;
  const __m128d b0 = _mm_set1_pd(k.shelf_b0), b1 = _mm_set1_pd(k.shelf_b1), b2 = _mm_set1_pd(k.shelf_b2);
  const __m128d a1 = _mm_set1_pd(k.shelf_a1), a2 = _mm_set1_pd(k.shelf_a2);
  const __m128d h1 = _mm_set1_pd(k.highpass_a1), h2 = _mm_set1_pd(k.highpass_a2);
  const __m128d minus_two = _mm_set1_pd(-2.0), guard = _mm_set1_pd(kSubnormalGuard);
  __m128d sz1 = _mm_loadu_pd(row(kShelfZ1)), sz2 = _mm_loadu_pd(row(kShelfZ2));
  __m128d hz1 = _mm_loadu_pd(row(kHighpassZ1)), hz2 = _mm_loadu_pd(row(kHighpassZ2));
  __m128d energy = _mm_loadu_pd(row(kEnergy));
  __m128 pl = _mm_load_ps(cl.peak), pr = _mm_load_ps(cr.peak);
  float sl = cl.sample_peak, sr = cr.sample_peak;
  // Each channel's cleaned samples behind the history of its window.
  alignas(64) float bl[kHistory + kSpan], br[kHistory + kSpan];
  std::copy_n(cl.window + 1, kHistory, bl);
  std::copy_n(cr.window + 1, kHistory, br);
  std::size_t n = 0;
  for (std::size_t start = 0; start < frames; start += n) {
    if (start != 0) {
      std::copy_n(bl + n, kHistory, bl);
      std::copy_n(br + n, kHistory, br);
    }
    n = std::min(kSpan, frames - start);
    for (std::size_t i = 0; i < n; ++i) {
      bl[kHistory + i] = clean_sample(left[start + i]);
      br[kHistory + i] = clean_sample(right[start + i]);
    }
    true_peaks(bl, n, peak_vectors_, pl, sl);
    true_peaks(br, n, peak_vectors_, pr, sr);

    for (std::size_t i = 0; i < n; ++i) {
      const __m128d x =
          _mm_add_pd(_mm_set_pd(static_cast<double>(br[kHistory + i]), static_cast<double>(bl[kHistory + i])), guard);
      const __m128d shelf = _mm_add_pd(_mm_mul_pd(b0, x), sz1);
      sz1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(b1, x), sz2), _mm_mul_pd(a1, shelf));
      sz2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, shelf));
      const __m128d y = _mm_add_pd(shelf, hz1);
      hz1 = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(minus_two, shelf), hz2), _mm_mul_pd(h1, y));
      hz2 = _mm_sub_pd(shelf, _mm_mul_pd(h2, y));
      energy = _mm_add_pd(energy, _mm_mul_pd(y, y));
    }
  }
  _mm_storeu_pd(row(kShelfZ1), sz1);
  _mm_storeu_pd(row(kShelfZ2), sz2);
  _mm_storeu_pd(row(kHighpassZ1), hz1);
  _mm_storeu_pd(row(kHighpassZ2), hz2);
  _mm_storeu_pd(row(kEnergy), energy);
  // The window: the newest twelve samples, oldest first.
  std::copy_n(bl + n - 1, 12, cl.window);
  std::copy_n(br + n - 1, 12, cr.window);
  _mm_store_ps(cl.peak, pl);
  _mm_store_ps(cr.peak, pr);
  cl.sample_peak = sl;
  cr.sample_peak = sr;
#else
  (void)cl;
  (void)cr;
  const std::span<const float> input[2] = {{left, frames}, {right, frames}};
  run_any(input, 0, frames);
#endif
}

void LoudnessAnalyser::run_any(std::span<const std::span<const float>> input, std::size_t offset,
                               std::size_t frames) noexcept {
  const KWeighting k = k_;
  double* const sz1 = row(kShelfZ1);
  double* const sz2 = row(kShelfZ2);
  double* const hz1 = row(kHighpassZ1);
  double* const hz2 = row(kHighpassZ2);
  double* const energy = row(kEnergy);
  for (std::size_t i = offset; i < offset + frames; ++i) {
    for (std::size_t c = 0; c < channel_count_; ++c) {
      const float x = clean_sample(input[c][i]);
      Channel& ch = channels_[c];
      true_peak_step(ch.window, ch.peak, ch.sample_peak, x);

      // K-weighting: shelf, then high-pass with numerator (1, -2, 1); same operation order
      // as the stereo path.
      const double xd = static_cast<double>(x) + kSubnormalGuard;
      const double shelf = k.shelf_b0 * xd + sz1[c];
      sz1[c] = (k.shelf_b1 * xd + sz2[c]) - k.shelf_a1 * shelf;
      sz2[c] = k.shelf_b2 * xd - k.shelf_a2 * shelf;
      const double y = shelf + hz1[c];
      hz1[c] = (-2.0 * shelf + hz2[c]) - k.highpass_a1 * y;
      hz2[c] = shelf - k.highpass_a2 * y;
      energy[c] += y * y;
    }
  }
}

void LoudnessAnalyser::measure_pending() noexcept {
  run_stereo(pending_left_.data(), pending_right_.data(), pending_);
  pending_ = 0;
  if (frames_in_block_ == block_frames_) finish_block();
}

void LoudnessAnalyser::add_frames(std::span<const std::span<const float>> input, std::size_t frames) noexcept {
  settle();
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, block_frames_ - frames_in_block_));
    if (channel_count_ == 2) {
      run_stereo(input[0].data() + done, input[1].data() + done, count);
    } else {
      run_any(input, done, count);
    }
    done += count;
    frames_in_block_ += count;
    if (frames_in_block_ == block_frames_) finish_block();
  }
}

void LoudnessAnalyser::finish_block() noexcept {
  double energy = 0.0;
  double* const channel_energy = row(kEnergy);
  for (std::size_t c = 0; c < channel_count_; ++c) {
    energy += channel_energy[c];
    channel_energy[c] = 0.0;
  }
  block_energy_[block_ring_pos_] = energy / static_cast<double>(block_frames_);
  block_ring_pos_ = block_ring_pos_ + 1 == kShortTermBlocks ? 0 : block_ring_pos_ + 1;
  frames_in_block_ = 0;
  if (completed_blocks_ != std::numeric_limits<std::uint64_t>::max()) ++completed_blocks_;
  // Every 100 ms a 400 ms gating block ends (75 % overlap).
  if (completed_blocks_ >= kMomentaryBlocks) histogram_->add(mean_of_last_blocks(kMomentaryBlocks));
}

double LoudnessAnalyser::mean_of_last_blocks(std::size_t count) const noexcept {
  double sum = 0.0;
  std::size_t slot = block_ring_pos_;
  for (std::size_t i = 0; i < count; ++i) {
    slot = slot == 0 ? kShortTermBlocks - 1 : slot - 1;
    sum += block_energy_[slot];
  }
  return sum / static_cast<double>(count);
}

std::optional<double> LoudnessAnalyser::momentary_lufs() const noexcept {
  if (completed_blocks_ < kMomentaryBlocks) return std::nullopt;
  return energy_to_lufs(mean_of_last_blocks(kMomentaryBlocks));
}

std::optional<double> LoudnessAnalyser::short_term_lufs() const noexcept {
  if (completed_blocks_ < kShortTermBlocks) return std::nullopt;
  return energy_to_lufs(mean_of_last_blocks(kShortTermBlocks));
}

std::optional<double> LoudnessAnalyser::integrated_lufs() const noexcept {
  if (completed_blocks_ < kMomentaryBlocks) return std::nullopt;
  return histogram_->integrated_lufs();
}

std::optional<double> LoudnessAnalyser::sample_peak(std::uint32_t channel) const noexcept {
  if (channel >= channel_count_) return std::nullopt;
  return static_cast<double>(channels_[channel].sample_peak);
}

std::optional<double> LoudnessAnalyser::true_peak(std::uint32_t channel) const noexcept {
  if (channel >= channel_count_) return std::nullopt;
  const Channel& ch = channels_[channel];
  float peak = ch.sample_peak;
  for (float p : ch.peak) peak = std::max(peak, p);
  // Only samples near the float limit can overflow the interpolator; report the limit.
  if (std::isinf(peak)) peak = std::numeric_limits<float>::max();
  return static_cast<double>(peak);
}

}  // namespace brimholt::core
