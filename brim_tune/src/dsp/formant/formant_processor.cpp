// The formant processor's frame steps and its cepstral envelope.
#include "brim_tune/src/dsp/formant/formant_processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

namespace brimholt::tune {

namespace {

constexpr std::size_t kMinBlock = 512;
constexpr std::size_t kMaxBlock = std::size_t{1} << 15;
constexpr float kMagnitudeFloor = 1e-8f;
constexpr float kFloorBelowPeak = 0.005f;  // 46 dB
constexpr std::size_t kPeakHold = 4;       // bins either side

// The larger of two values that are not NaN, without the library call std::fmax makes.
float max_of(float a, float b) noexcept { return a > b ? a : b; }

// ln x for a positive x (an infinite x reads as 2^128), within about a unit in the last
// place of std::log: x = 2^e (1 + m) with 1 + m in [sqrt(1/2), sqrt(2)) split off by integer
// arithmetic, and ln(1 + m) as a polynomial. Inline and free of branches and selects, so the
// envelope's loop over the bins runs in vector registers.
float natural_log(float x) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t above = bits - 0x3f3504f3u;  // the bits of sqrt(1/2)
  const auto e = static_cast<std::int32_t>(above) >> 23;
  const float m = std::bit_cast<float>(bits - (above & 0xff800000u)) - 1.0f;
  const float z = m * m;
  float y = 7.0376836292e-2f;
  y = y * m - 1.1514610310e-1f;
  y = y * m + 1.1676998740e-1f;
  y = y * m - 1.2420140846e-1f;
  y = y * m + 1.4249322787e-1f;
  y = y * m - 1.6668057665e-1f;
  y = y * m + 2.0000714765e-1f;
  y = y * m - 2.4999993993e-1f;
  y = y * m + 3.3333331174e-1f;
  y = y * m * z;
  const auto fe = static_cast<float>(e);
  y += -2.12194440e-4f * fe;
  y += -0.5f * z;
  return m + y + 0.693359375f * fe;
}

// e^x for |x| <= 2.77 (the gains' range), within about a unit in the last place of
// std::exp and exactly 1 at 0: x = n ln 2 + r with |r| <= ln 2 / 2, e^r as a polynomial,
// 2^n put into the exponent. Inline and free of branches, like natural_log.
float small_exp(float x) noexcept {
  const int n = static_cast<int>(x * 1.44269504f + 8.5f) - 8;  // round(x / ln 2), x > -5.5
  const auto fn = static_cast<float>(n);
  float r = x - fn * 0.693359375f;
  r = r - fn * -2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  p = p * r * r + r + 1.0f;
  return p * std::bit_cast<float>(static_cast<std::uint32_t>(n + 127) << 23);
}

std::size_t lifter_at(std::size_t n) noexcept { return std::min(n / 2 - 1, std::max<std::size_t>(32, n * 112 / 2048)); }

}  // namespace

std::size_t FormantProcessor::block_size_at(float sample_rate_hz) noexcept {
  const double r = std::min(static_cast<double>(std::fmax(sample_rate_hz, 8000.0f)), 1536000.0);
  const auto want = static_cast<std::size_t>(std::ceil(r * 2048.0 / 48000.0));
  return std::clamp(std::bit_ceil(want), kMinBlock, kMaxBlock);
}

FormantProcessor::FormantProcessor(float sample_rate_hz)
    : n_(block_size_at(sample_rate_hz)),
      overlap_(n_),
      stft_(n_),
      spectrum_(n_ / 2 + 1),
      log_spectrum_(n_ / 2 + 1),
      cepstrum_(n_),
      power_(n_ / 2 + 1 + 2 * kPeakHold),
      reference_envelope_(n_ / 2 + 1),
      current_envelope_(n_ / 2 + 1),
      lifter_(lifter_at(n_)) {}

void FormantProcessor::reset() noexcept {
  overlap_.reset();
  std::fill(spectrum_.begin(), spectrum_.end(), Complex{});
  std::fill(log_spectrum_.begin(), log_spectrum_.end(), Complex{});
  std::fill(cepstrum_.begin(), cepstrum_.end(), 0.0f);
  std::fill(power_.begin(), power_.end(), 0.0f);
  std::fill(reference_envelope_.begin(), reference_envelope_.end(), 0.0f);
  std::fill(current_envelope_.begin(), current_envelope_.end(), 0.0f);
  ratio_ = 1.0f;
  active_ = false;
}

void FormantProcessor::reset_pair(std::array<FormantProcessor, 2>& pair) noexcept {
  for (FormantProcessor& p : pair) p.reset();
}

void FormantProcessor::sidechain_frame(std::span<const float> block) noexcept {
  if (!active_) return;  // the envelope keeps its last value
  stft_.analyse(block, spectrum_);
  log_envelope(spectrum_, reference_envelope_);
}

void FormantProcessor::main_frame(std::span<const float> block, std::span<float> out) noexcept {
  const std::span<const float> w = stft_.window();
  if (!active_) {
    // Only the delay and the overlap gain: four hops of w^2 / 2 sum to 1. Four samples at a
    // time (N is a multiple of 4); x - x is 0 exactly for a finite x, so the mask keeps
    // finite samples and zeroes the others.
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t j = 0; j < n_; j += 4) {
      const __m128 raw = _mm_loadu_ps(block.data() + j);
      const __m128 x = _mm_and_ps(raw, _mm_cmpeq_ps(_mm_sub_ps(raw, raw), zero));
      const __m128 wj = _mm_loadu_ps(w.data() + j);
      _mm_storeu_ps(out.data() + j, _mm_mul_ps(_mm_mul_ps(x, _mm_mul_ps(wj, wj)), half));
    }
    return;
  }
  stft_.analyse(block, spectrum_);
  log_envelope(spectrum_, current_envelope_);

  // Each bin moved by the reference envelope read at k / ratio against its own: the log
  // gains first (gathered in the cepstrum's buffer, free until the next envelope), then their
  // exponentials in vector registers.
  const float ratio = std::isnan(ratio_) ? 1.0f : std::clamp(ratio_, kMinRatio, kMaxRatio);
  const std::size_t half = n_ / 2;
  const float half_f = static_cast<float>(half);
  float* log_gain = cepstrum_.data();
  for (std::size_t k = 0; k <= half; ++k) {
    const float t = std::min(static_cast<float>(k) / ratio, half_f);
    const auto i0 = static_cast<std::size_t>(t);
    const std::size_t i1 = std::min(i0 + 1, half);
    const float e =
        reference_envelope_[i0] + (reference_envelope_[i1] - reference_envelope_[i0]) * (t - static_cast<float>(i0));
    log_gain[k] = std::clamp(e - current_envelope_[k], -kMaxLogGain, kMaxLogGain);
  }
  for (std::size_t k = 0; k <= half; ++k) {
    const float gain = small_exp(log_gain[k]);
    spectrum_[k] = {spectrum_[k].real() * gain, spectrum_[k].imag() * gain};
  }
  spectrum_[0].imag(0.0f);
  spectrum_[half].imag(0.0f);
  stft_.synthesise(spectrum_, out, dsp::Stft::kUnityScale / static_cast<float>(n_));
}

void FormantProcessor::log_envelope(std::span<const Complex> bins, std::span<float> envelope) noexcept {
  const std::size_t half = n_ / 2;
  // Squared magnitudes: the floors and the peak hold compare squares, and ln |X| is half the
  // logarithm of the square. The spectrum is a real block's, so |X[N - k]| = |X[k]|: the
  // bins up to N / 2 hold every magnitude, and the bins the peak hold reaches beyond 0 and
  // N / 2 are mirrored into the padding.
  float* power = power_.data() + kPeakHold;
  float peak = kMagnitudeFloor * kMagnitudeFloor;
  for (std::size_t k = 0; k <= half; ++k) {
    const float re = bins[k].real();
    const float im = bins[k].imag();
    power[k] = re * re + im * im;
    peak = power[k] > peak ? power[k] : peak;
  }
  for (std::size_t j = 1; j <= kPeakHold; ++j) {
    power[-static_cast<std::ptrdiff_t>(j)] = power[j];
    power[half + j] = power[half - j];
  }
  const float floor = max_of(kFloorBelowPeak * kFloorBelowPeak * peak, kMagnitudeFloor * kMagnitudeFloor);

  // The nine-bin peak hold, gathered in the cepstrum's buffer before it takes the cepstrum.
  const float* window = power_.data();  // bin k's nine neighbours start here at k
  float* held = cepstrum_.data();
  for (std::size_t k = 0; k <= half; ++k) {
    float h = floor;
    for (std::size_t j = 0; j <= 2 * kPeakHold; ++j) h = max_of(h, window[k + j]);
    held[k] = h;
  }
  for (std::size_t k = 0; k <= half; ++k) log_spectrum_[k] = Complex{0.5f * natural_log(held[k]), 0.0f};

  // The real cepstrum (the log spectrum is real and even, so is its transform), liftered to
  // the quefrencies 0..q and N - q..N - 1, and transformed back.
  dsp::RealFft& fft = stft_.transform();
  fft.inverse(log_spectrum_, cepstrum_);
  const float scale = 1.0f / static_cast<float>(n_);
  for (float& v : cepstrum_) v *= scale;
  std::fill(cepstrum_.begin() + static_cast<std::ptrdiff_t>(lifter_ + 1),
            cepstrum_.end() - static_cast<std::ptrdiff_t>(lifter_), 0.0f);
  fft.forward(cepstrum_, log_spectrum_);
  for (std::size_t k = 0; k <= half; ++k) envelope[k] = log_spectrum_[k].real();
}

}  // namespace brimholt::tune
