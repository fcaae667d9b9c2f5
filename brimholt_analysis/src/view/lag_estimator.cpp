/*
 * Finds the shift at which two signals match best and judges whether that match is clear enough to
 * report. One call removes the means, builds running energy sums, correlates through the FFT,
 * normalises each lag and finally compares the peak with the rest. The workspace carries only
 * scratch data between calls, but main_bins holds signal, spectrum and correlation in turn, so the
 * steps cannot be reordered and a workspace serves one call at a time.
 */
#include "brimholt_analysis/src/view/lag_estimator.h"

#include <algorithm>
#include <cmath>

namespace brimholt::analysis {

// The energy arrays have one entry more than the longest input, because entry 0 is the empty sum.
LagWorkspace::LagWorkspace()
    : main_bins(kSize),
      reference_bins(kSize),
      main_energy(kSize / 2 + 1),
      reference_energy(kSize / 2 + 1),
      correlation(2 * kMaxSearch + 1),
      fft(kSize) {}

std::optional<LagEstimate> estimate_reference_lag(LagWorkspace& ws, std::span<const float> main,
                                                  std::span<const float> reference, std::uint64_t max_lag) {
  constexpr std::size_t kSize = LagWorkspace::kSize;
  const std::size_t n = std::min({kSize / 2, main.size(), reference.size()});
  // Limiting the lag to n / 2 keeps at least half of the samples overlapping: n = 1000 allows at
  // most 500.
  const std::uint64_t l = std::min<std::uint64_t>(max_lag, n / 2);
  if (n < 64 || l == 0) return std::nullopt;
  const auto lmax = static_cast<std::int32_t>(std::min<std::uint64_t>(l, LagWorkspace::kMaxSearch));

  // Only the first n entries are written below; the others still hold the previous call's results
  // and must be zero to serve as padding.
  std::fill(ws.main_bins.begin(), ws.main_bins.end(), dsp::Complex{});
  std::fill(ws.reference_bins.begin(), ws.reference_bins.end(), dsp::Complex{});
  float sum_a = 0.0f, sum_b = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    sum_a += main[i];
    sum_b += reference[i];
  }
  const float mean_a = sum_a / static_cast<float>(n);
  const float mean_b = sum_b / static_cast<float>(n);
  ws.main_energy[0] = 0.0;
  ws.reference_energy[0] = 0.0;
  for (std::size_t k = 1; k <= n; ++k) {
    const float a = main[k - 1] - mean_a;
    const float b = reference[k - 1] - mean_b;
    ws.main_bins[k - 1] = {a, 0.0f};
    ws.reference_bins[k - 1] = {b, 0.0f};
    ws.main_energy[k] = ws.main_energy[k - 1] + static_cast<double>(a) * static_cast<double>(a);
    ws.reference_energy[k] = ws.reference_energy[k - 1] + static_cast<double>(b) * static_cast<double>(b);
  }
  // Refused before the transforms, since a signal without variation has nothing to correlate.
  if (ws.main_energy[n] < 1e-10 || ws.reference_energy[n] < 1e-10) return std::nullopt;

  ws.fft.forward(ws.main_bins, ws.main_bins);
  ws.fft.forward(ws.reference_bins, ws.reference_bins);
  for (std::size_t k = 0; k < kSize; ++k) {
    // Conjugating the main side rather than the reference is what makes a later reference appear
    // at a positive lag.
    const dsp::Complex a = std::conj(ws.main_bins[k]);
    const dsp::Complex b = ws.reference_bins[k];
    ws.main_bins[k] = {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
  }
  // Entry j: kSize x sum_i a[i] b[i + j], circular over kSize (linear here thanks to the padding).
  ws.fft.inverse(ws.main_bins, ws.main_bins);

  const auto nn = static_cast<std::int64_t>(n);
  float best = -1.0f;
  std::int32_t peak_lag = 0;
  for (std::int32_t lag = -lmax; lag <= lmax; ++lag) {
    double ea, eb;
    if (lag >= 0) {
      // Energies of the overlapping parts. For n = 1000 and lag 3, main samples 0 to 996 meet
      // reference samples 3 to 999, so ea = E[997] - E[0] and eb = E[1000] - E[3].
      ea = ws.main_energy[static_cast<std::size_t>(nn - lag)] - ws.main_energy[0];
      eb = ws.reference_energy[n] - ws.reference_energy[static_cast<std::size_t>(lag)];
    } else {
      ea = ws.main_energy[n] - ws.main_energy[static_cast<std::size_t>(-lag)];
      eb = ws.reference_energy[static_cast<std::size_t>(nn + lag)] - ws.reference_energy[0];
    }
    const double u = std::sqrt(ea * eb);
    float r = 0.0f;
    if (u > 1e-15) {
      // Negative lags sit at the end of the circular result: -1 maps to 65535. The mask works
      // because kSize is a power of two.
      const std::size_t index = static_cast<std::size_t>(lag) & (kSize - 1);
      r = static_cast<float>(
          std::clamp(static_cast<double>(ws.main_bins[index].real()) / static_cast<double>(kSize) / u, -1.0, 1.0));
    }
    ws.correlation[static_cast<std::size_t>(LagWorkspace::kMaxSearch + lag)] = r;
    // The magnitude is compared so that an inverted signal can win. Of equal peaks the first, at
    // the lowest lag, is kept.
    if (std::fabs(r) > best) {
      best = std::fabs(r);
      peak_lag = lag;
    }
  }
  float sidelobe = 0.0f;
  for (std::int32_t lag = -lmax; lag <= lmax; ++lag) {
    // Lags this close belong to the flank of the peak itself and would make it look ambiguous.
    if (std::abs(lag - peak_lag) <= 8) continue;
    const float v = std::fabs(ws.correlation[static_cast<std::size_t>(LagWorkspace::kMaxSearch + lag)]);
    sidelobe = std::fmax(sidelobe, v);
  }
  if (best < 0.6f || best - sidelobe < 0.08f) return std::nullopt;
  // The reliability works out as best - sidelobe: 0.9 with a sidelobe of 0.3 gives (1 - 1/3) x 0.9
  // = 0.6.
  return LagEstimate{peak_lag, ws.correlation[static_cast<std::size_t>(LagWorkspace::kMaxSearch + peak_lag)],
                     (1.0f - sidelobe / std::max(best, 1e-10f)) * best};
}

}  // namespace brimholt::analysis
