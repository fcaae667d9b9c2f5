// Restores or shifts the spectral envelope of one pitch-shifted channel. Block-wise, as a
// short-time Fourier transform over four overlapping blocks of N samples fed one sample at
// a time, it measures the smoothed log-magnitude envelope (a liftered real cepstrum of a
// nine-bin peak hold) of the aligned dry signal, fed as the sidechain, and of the shifted
// signal, and multiplies the shifted spectrum by their difference (at most +-24 dB), the
// dry envelope read at the frequency divided by the formant ratio. Ratio 1 gives the
// shifted voice the dry voice's formants; a ratio above 1 moves them up. While inactive it
// only delays: the output is the input delayed by N samples with no transform. The latency
// is N in both cases.
//
// Every transform has real input or a Hermitian spectrum and runs as a real-input
// transform of size N: seven per hop while active (three for the sidechain block, four for
// the main block), none while inactive.
//
// Construction: [main thread, not processing]; it plans the transforms and allocates every
// buffer. [audio thread] process_sample, reset and reset_pair: noexcept, no allocation, no
// locks.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "framework/dsp/fft.h"
#include "framework/dsp/overlap_add.h"
#include "framework/dsp/stft.h"

namespace brimholt::tune {

using Complex = dsp::Complex;

class FormantProcessor {
 public:
  static constexpr float kMinRatio = 0.25f;
  static constexpr float kMaxRatio = 4.0f;
  static constexpr float kMaxLogGain = 2.763102f;  // ln of +24 dB in amplitude

  // N at a sample rate: the power of two at or above max(r, 8000) x 2048 / 48000, at least
  // 512 (512 at 8 kHz, 2048 at 44.1 and 48 kHz, 4096 at 96 kHz), at most 32768.
  static std::size_t block_size_at(float sample_rate_hz) noexcept;

  explicit FormantProcessor(float sample_rate_hz);

  std::size_t block_size() const noexcept { return n_; }
  std::size_t latency() const noexcept { return n_; }
  std::size_t envelope_size() const noexcept { return n_ / 2 + 1; }

  // One shifted (main) and one aligned dry (sidechain) sample in; the output lags by N. The
  // ratio (clamped to 0.25..4, NaN as 1) and `active` of the sample at which a hop
  // falls apply to that hop's block.
  float process_sample(float shifted, float dry, float ratio, bool active) noexcept {
    ratio_ = ratio;  // clamped where a hop reads it
    active_ = active;
    return overlap_.process_sample(shifted, dry, *this);
  }

  // Rings, accumulator, position, spectra and both envelopes cleared, as after construction.
  void reset() noexcept;
  // Both channels' processors reset.
  static void reset_pair(std::array<FormantProcessor, 2>& pair) noexcept;

  // ---- the frame steps the overlap-add ring calls at every hop (N samples each), and the
  // envelope, public for tests
  void sidechain_frame(std::span<const float> block) noexcept;
  void main_frame(std::span<const float> block, std::span<float> out) noexcept;
  // The natural-log magnitude envelope of a real block's N / 2 + 1 bins, into
  // N / 2 + 1 values.
  void log_envelope(std::span<const Complex> bins, std::span<float> envelope) noexcept;

  std::span<const float> reference_envelope() const noexcept { return reference_envelope_; }
  std::span<const float> current_envelope() const noexcept { return current_envelope_; }

 private:
  std::size_t n_;
  dsp::SidechainOverlapAdd overlap_;
  dsp::Stft stft_;
  std::vector<Complex> spectrum_;      // N / 2 + 1 bins of the block being processed
  std::vector<Complex> log_spectrum_;  // N / 2 + 1: the peak-held log magnitudes, then the smoothed ones
  std::vector<float> cepstrum_;        // N: the real cepstrum, liftered in place
  std::vector<float> power_;           // |X[k]|^2 for k <= N / 2, with 4 mirrored bins either side
  std::vector<float> reference_envelope_;
  std::vector<float> current_envelope_;
  std::size_t lifter_;  // q: the highest quefrency kept
  float ratio_ = 1.0f;  // as handed to process_sample at the newest sample
  bool active_ = false;
};

}  // namespace brimholt::tune
