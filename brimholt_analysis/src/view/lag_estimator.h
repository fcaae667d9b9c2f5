// The delay and polarity between a main signal and its reference: FFT cross-correlation of
// the mean-free signals (zero-padded to 65536 points, so linear for every searched lag), each
// lag normalised exactly by the energies of the overlapping parts (running sums, O(1) per
// lag), searched over +-min(max_lag, n / 2, 2048). A peak that stands too little above the
// correlation more than 8 lags away (a periodic signal) is refused. [gui thread]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "framework/dsp/fft.h"

namespace brimholt::analysis {

struct LagEstimate {
  std::int32_t lag = 0;      // samples; positive when the reference arrives later than the main signal
  float peak = 0.0f;         // normalised correlation at the lag; negative: inverted polarity
  float reliability = 0.0f;  // 0..1
  bool operator==(const LagEstimate&) const = default;
};

// The estimator's buffers and transforms, made once (off the drawing path).
struct LagWorkspace {
  static constexpr std::size_t kSize = 65536;
  static constexpr std::int32_t kMaxSearch = 2048;

  LagWorkspace();

  std::vector<dsp::Complex> main_bins;       // the main signal, its transform, the correlation
  std::vector<dsp::Complex> reference_bins;  // the reference and its transform
  std::vector<double> main_energy;           // entry k: the sum of the first k squared samples
  std::vector<double> reference_energy;
  std::vector<float> correlation;  // lags -2048 .. +2048 at 2048 + lag
  dsp::ComplexFft fft;             // forward and inverse, unscaled, in place
};

// n = min(32768, main, reference) samples; nothing for n < 64, max_lag 0, a silent side, a
// peak below 0.6 or one less than 0.08 above the largest correlation more than 8 lags away.
std::optional<LagEstimate> estimate_reference_lag(LagWorkspace& ws, std::span<const float> main,
                                                  std::span<const float> reference, std::uint64_t max_lag);

}  // namespace brimholt::analysis
