// The formant processor's frame steps and its cepstral envelope.
#include "brim_tune/src/dsp/formant/formant_processor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace brimholt::tune {

namespace {

constexpr std::size_t kMinBlock = 512;
constexpr std::size_t kMaxBlock = std::size_t{1} << 15;
constexpr float kMagnitudeFloor = 1e-8f;
constexpr float kFloorBelowPeak = 0.005f;  // 46 dB
constexpr std::ptrdiff_t kPeakHold = 4;    // bins either side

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
      magnitude_(n_ / 2 + 1),
      reference_envelope_(n_ / 2 + 1),
      current_envelope_(n_ / 2 + 1),
      lifter_(lifter_at(n_)) {}

void FormantProcessor::reset() noexcept {
  overlap_.reset();
  std::fill(spectrum_.begin(), spectrum_.end(), Complex{});
  std::fill(log_spectrum_.begin(), log_spectrum_.end(), Complex{});
  std::fill(cepstrum_.begin(), cepstrum_.end(), 0.0f);
  std::fill(magnitude_.begin(), magnitude_.end(), 0.0f);
  std::fill(reference_envelope_.begin(), reference_envelope_.end(), 0.0f);
  std::fill(current_envelope_.begin(), current_envelope_.end(), 0.0f);
  ratio_ = 1.0f;
  active_ = false;
}

void FormantProcessor::reset_pair(std::array<FormantProcessor, 2>& pair) noexcept {
  for (FormantProcessor& p : pair) p.reset();
}

void FormantProcessor::set_frame_controls(float ratio, bool active) noexcept {
  ratio_ = std::isnan(ratio) ? 1.0f : std::clamp(ratio, kMinRatio, kMaxRatio);
  active_ = active;
}

float FormantProcessor::process_sample(float shifted, float dry, float ratio, bool active) noexcept {
  set_frame_controls(ratio, active);
  return overlap_.process_sample(shifted, dry, *this);
}

void FormantProcessor::sidechain_frame(std::span<const float> block) noexcept {
  if (!active_) return;  // the envelope keeps its last value
  stft_.analyse(block, spectrum_);
  log_envelope(spectrum_, reference_envelope_);
}

void FormantProcessor::main_frame(std::span<const float> block, std::span<float> out) noexcept {
  const std::span<const float> w = stft_.window();
  if (!active_) {
    // Only the delay and the overlap gain: four hops of w^2 / 2 sum to 1.
    for (std::size_t j = 0; j < n_; ++j) {
      const float x = std::isfinite(block[j]) ? block[j] : 0.0f;
      out[j] = x * (w[j] * w[j]) * 0.5f;
    }
    return;
  }
  stft_.analyse(block, spectrum_);
  log_envelope(spectrum_, current_envelope_);

  // Each bin moved by the reference envelope read at k / ratio against its own.
  const std::size_t half = n_ / 2;
  const float half_f = static_cast<float>(half);
  for (std::size_t k = 0; k <= half; ++k) {
    const float t = std::min(static_cast<float>(k) / ratio_, half_f);
    const auto i0 = static_cast<std::size_t>(t);
    const std::size_t i1 = std::min(i0 + 1, half);
    const float e =
        reference_envelope_[i0] + (reference_envelope_[i1] - reference_envelope_[i0]) * (t - static_cast<float>(i0));
    const float gain = std::exp(std::clamp(e - current_envelope_[k], -kMaxLogGain, kMaxLogGain));
    spectrum_[k] *= gain;
  }
  spectrum_[0].imag(0.0f);
  spectrum_[half].imag(0.0f);
  stft_.synthesise(spectrum_, out, dsp::Stft::kUnityScale / static_cast<float>(n_));
}

void FormantProcessor::log_envelope(std::span<const Complex> bins, std::span<float> envelope) noexcept {
  const std::size_t half = n_ / 2;
  // The spectrum of a real block: |X[N - k]| = |X[k]|, so the bins up to N / 2 hold every
  // magnitude, the peak and the wrapped neighbours of the peak hold included.
  float peak = kMagnitudeFloor;
  for (std::size_t k = 0; k <= half; ++k) {
    const float re = bins[k].real();
    const float im = bins[k].imag();
    magnitude_[k] = std::sqrt(re * re + im * im);
    peak = std::fmax(peak, magnitude_[k]);
  }
  const float floor = std::fmax(kFloorBelowPeak * peak, kMagnitudeFloor);

  const auto h = static_cast<std::ptrdiff_t>(half);
  for (std::ptrdiff_t k = 0; k <= h; ++k) {
    float held = floor;
    for (std::ptrdiff_t j = k - kPeakHold; j <= k + kPeakHold; ++j) {
      const std::ptrdiff_t m = j < 0 ? -j : (j > h ? 2 * h - j : j);
      held = std::fmax(held, magnitude_[static_cast<std::size_t>(m)]);
    }
    log_spectrum_[static_cast<std::size_t>(k)] = Complex{std::log(held), 0.0f};
  }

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
