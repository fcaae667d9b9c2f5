#include "brimholt_eq/src/dsp/spectrum_analyzer/spectrum_analyzer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::eq {

namespace {

// Two rates are the same when equal, or both not a number: a NaN rate must not make every
// frame rebuild the analyser.
bool same_rate(float a, float b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

std::size_t SpectrumAnalyzer::fft_size_for(float sample_rate_hz) noexcept {
  const float x = std::fmin(std::fmax(std::ceil(sample_rate_hz / 3.0f), static_cast<float>(kMinFftSize)),
                            static_cast<float>(kMaxFftSize));
  return std::bit_ceil(core::saturating_cast<std::size_t>(x));
}

SpectrumAnalyzer::SpectrumAnalyzer(float sample_rate_hz)
    : n_(fft_size_for(sample_rate_hz)),
      frames_(n_),
      input_spectrum_db_(n_ / 2 + 1, kFloorDb),
      output_spectrum_db_(n_ / 2 + 1, kFloorDb),
      window_(n_),
      windowed_(n_),
      bins_(n_ / 2 + 1),
      fft_(n_),
      sample_rate_hz_(sample_rate_hz) {
  const float n = static_cast<float>(n_);
  for (std::size_t i = 0; i < n_; ++i) {
    window_[i] = 0.5f * (1.0f - std::cos(6.2831855f * static_cast<float>(i) / n));
    window_sum_ += window_[i];
  }
}

void SpectrumAnalyzer::update(const CaptureBuffer& capture) {
  const float rate = capture.sample_rate_hz();
  if (!same_rate(rate, sample_rate_hz_)) *this = SpectrumAnalyzer(rate);

  auto forget = [this](std::uint64_t epoch) {
    valid_ = false;
    captured_ = 0;
    analysed_at_ = 0;
    epoch_ = epoch;
  };
  if (const std::uint64_t e = capture.epoch(); e != epoch_) forget(e);

  const auto read = capture.read_latest(frames_);
  if (!read) {
    valid_ = false;
    capture_ok_ = false;
    return;
  }
  // The copy may belong to a run that began after the epoch was looked at above.
  if (read->epoch != epoch_) forget(read->epoch);
  capture_ok_ = true;
  captured_ = read->available;
  if (captured_ < n_) {
    valid_ = false;
    return;
  }
  if (valid_ && read->write_index - analysed_at_ < (n_ >> 3)) return;
  analyse();
  analysed_at_ = read->write_index;
  valid_ = true;
}

void SpectrumAnalyzer::analyse() {
  analyse_pair(&CaptureFrame::input_left, &CaptureFrame::input_right, input_spectrum_db_);
  analyse_pair(&CaptureFrame::output_left, &CaptureFrame::output_right, output_spectrum_db_);
}

void SpectrumAnalyzer::analyse_pair(float CaptureFrame::*first, float CaptureFrame::*second, std::vector<float>& out) {
  const std::size_t half = n_ / 2;
  std::fill(out.begin(), out.end(), 0.0f);  // power until the conversion below
  for (float CaptureFrame::*channel : {first, second}) {
    for (std::size_t i = 0; i < n_; ++i) windowed_[i] = frames_[i].*channel * window_[i];
    fft_.forward(windowed_, bins_);
    for (std::size_t k = 0; k <= half; ++k) {
      const float c = (k == 0 || k == half) ? 1.0f : 2.0f;
      const dsp::Complex x = bins_[k];
      const float a = c * std::sqrt(x.real() * x.real() + x.imag() * x.imag()) / window_sum_;
      out[k] += 0.5f * a * a;
    }
  }
  for (float& v : out) v = 10.0f * std::log10(std::fmax(v, 1e-12f));
}

}  // namespace brimholt::eq
