// The harmonics analysis and its cache.
#include "brimholt_distortion/src/ui/harmonics/harmonics_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::distortion {

namespace {

// Also sizes the correlation table. At rates above 51200 Hz this cap, not the 50 Hz limit, decides
// the longest period searched.
constexpr std::size_t kMaxLag = 1024;
constexpr double kPeakCorrelation = 0.94;
constexpr double kSilentEnergy = 1e-10;
constexpr double kSilentFundamental = 1e-12;
constexpr float kNyquistShare = 0.49f;

// The Hann window over the analysis window, built once.
const std::array<double, kHarmonicsWindow>& hann_window() {
  static const std::array<double, kHarmonicsWindow> window = [] {
    std::array<double, kHarmonicsWindow> w{};
    // Dividing by the count less one puts a zero weight at both ends of the window.
    const double span = static_cast<double>(kHarmonicsWindow - 1);
    for (std::size_t i = 0; i < kHarmonicsWindow; ++i)
      w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / span);
    return w;
  }();
  return window;
}

// Power of the windowed stereo output at omega radians per frame, summed over both channels.
double output_power(std::span<const core::WaveformFrame, kHarmonicsWindow> frames, double omega) {
  const std::array<double, kHarmonicsWindow>& w = hann_window();
  // One sine and cosine pair is computed, and the phasor is then turned by that angle for each
  // frame instead of calling them every time.
  const double step_c = std::cos(omega);
  const double step_s = std::sin(omega);
  double c = 1.0, s = 0.0;
  double re_l = 0.0, im_l = 0.0, re_r = 0.0, im_r = 0.0;
  for (std::size_t i = 0; i < kHarmonicsWindow; ++i) {
    const double l = w[i] * static_cast<double>(frames[i].output_left);
    const double r = w[i] * static_cast<double>(frames[i].output_right);
    re_l += l * c;
    im_l += l * s;
    re_r += r * c;
    im_r += r * s;
    // The new cosine waits in a temporary because the sine update still needs the old one.
    const double next_c = c * step_c - s * step_s;
    s = s * step_c + c * step_s;
    c = next_c;
  }
  // Summing squares removes the phase, and channels of opposite polarity do not cancel each other.
  return re_l * re_l + im_l * im_l + re_r * re_r + im_r * im_r;
}

}  // namespace

// At 48000 Hz the quotient is about 46.9, so 50 applies; at 96000 Hz it is 93.75.
float lowest_analysable_fundamental_hz(float sample_rate_hz) noexcept {
  return std::fmax(sample_rate_hz / static_cast<float>(kMaxLag), 50.0f);
}

// The fundamental is found in the input, but the harmonic levels are measured in the output.
// Distortion therefore cannot disturb the pitch search.
HarmonicsReport analyse_harmonics(std::span<const core::WaveformFrame, kHarmonicsWindow> frames, float sample_rate_hz,
                                  std::size_t valid_frames) noexcept {
  if (valid_frames < kHarmonicsWindow || !std::isfinite(sample_rate_hz)) return std::nullopt;
  const float fs = sample_rate_hz;

  // 1. The lag range; negative bounds become 0.
  const std::size_t lag_lo = std::max<std::size_t>(core::saturating_cast<std::size_t>(std::ceil(fs / 2000.0f)), 2);
  // At 48000 Hz the lags run from 24 to 960, for 2000 down to 50 Hz.
  const std::size_t lag_hi = std::min<std::size_t>(core::saturating_cast<std::size_t>(std::floor(fs / 50.0f)), kMaxLag);
  if (lag_lo + 2 >= lag_hi) return std::nullopt;

  // 2. Normalised autocorrelation of both input channels over one fixed window.
  const std::size_t n = kHarmonicsWindow - lag_hi;
  // The unshifted energy is the same for every lag, so it is summed once. Stopping at n keeps t +
  // lag inside the window even for the largest lag.
  double e0 = 0.0;
  for (std::size_t t = 0; t < n; ++t) {
    const double l = static_cast<double>(frames[t].input_left), r = static_cast<double>(frames[t].input_right);
    e0 += l * l + r * r;
  }
  std::array<double, kMaxLag + 1> corr{};
  // Starts one lag early because the peak test reads both neighbours.
  for (std::size_t lag = lag_lo - 1; lag <= lag_hi; ++lag) {
    double c = 0.0, e1 = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double l0 = static_cast<double>(frames[t].input_left), r0 = static_cast<double>(frames[t].input_right);
      const double l1 = static_cast<double>(frames[t + lag].input_left);
      const double r1 = static_cast<double>(frames[t + lag].input_right);
      c += l0 * l1 + r0 * r1;
      e1 += l1 * l1 + r1 * r1;
    }
    if (!(e0 >= kSilentEnergy) || !(e1 >= kSilentEnergy)) return std::nullopt;  // silence, or a non-finite sum
    // Dividing by both energies makes the threshold independent of the signal level.
    corr[lag] = c / std::sqrt(e0 * e1);
  }

  // 3. The first local maximum above 0.94.
  std::size_t period = 0;
  // A periodic signal peaks again at two and three periods, so the first peak is taken, not the
  // highest; a later one would report too low a pitch. On a flat top of equal values the mixed
  // comparisons accept only its last lag.
  for (std::size_t lag = lag_lo; lag + 1 <= lag_hi; ++lag) {
    if (corr[lag] > kPeakCorrelation && corr[lag] >= corr[lag - 1] && corr[lag] > corr[lag + 1]) {
      period = lag;
      break;
    }
  }
  if (period == 0) return std::nullopt;

  // 4. Parabolic refinement of the peak.
  const double before = corr[period - 1], peak = corr[period], after = corr[period + 1];
  // Fits a parabola through three points. Values 0.96, 0.99 and 0.98 give d = -0.04 and delta =
  // 0.25, so a period of 100 becomes 100.25, or about 478.8 Hz at 48000. A nearly flat top skips
  // the division.
  const double d = before - 2.0 * peak + after;
  const double delta = std::fabs(d) > 1e-12 ? std::clamp((before - after) * 0.5 / d, -0.5, 0.5) : 0.0;
  const float f0 = fs / static_cast<float>(static_cast<double>(period) + delta);

  // 5. Single-frequency transforms of the windowed output at the harmonics below 0.49 fs.
  std::array<std::optional<double>, kHarmonicCount> power{};
  for (std::size_t k = 1; k <= kHarmonicCount; ++k) {
    const float fk = static_cast<float>(k) * f0;
    if (!(fk < kNyquistShare * fs)) continue;
    power[k - 1] = output_power(frames, 2.0 * std::numbers::pi * static_cast<double>(fk) / static_cast<double>(fs));
  }
  // Every level is relative to the fundamental, so without a usable one there is no series.
  if (!power[0] || !(*power[0] >= kSilentFundamental)) return std::nullopt;

  HarmonicSeries series;
  series.f0_hz = f0;
  for (std::size_t k = 0; k < kHarmonicCount; ++k) {
    // The fundamental comes out as 0 dB, and a ten-thousandth of its power as -40. The floor keeps
    // the logarithm finite.
    if (power[k]) series.levels_db[k] = static_cast<float>(10.0 * std::log10(std::max(*power[k], 1e-30) / *power[0]));
  }
  return series;
}

bool update_harmonics_cache(HarmonicsCache& cache, const echo::WaveformCapture& capture,
                            echo::WaveformSnapshot& scratch) {
  const std::uint64_t sequence = capture.sequence();
  const std::uint64_t position = capture.position();
  const HarmonicsClock::time_point now = cache.now();
  // The old report stands only while the sequence is unchanged, a full window exists and the
  // interval has not passed. Until the window fills, every call runs on.
  if (sequence == cache.seen_sequence && position >= kHarmonicsWindow && cache.last_time &&
      now - *cache.last_time < HarmonicsCache::kInterval)
    return false;
  if (sequence != cache.seen_sequence || position < kHarmonicsWindow) {
    cache.report.reset();
    cache.last_time.reset();
    cache.seen_sequence = sequence;
  }
  // Cleared first so that no frame from an earlier call can remain in the scratch buffer.
  scratch.fill(core::WaveformFrame{});
  if (echo::waveform_capture_snapshot(capture, scratch)) {
    const std::size_t valid = static_cast<std::size_t>(std::min<std::uint64_t>(capture.position(), kHarmonicsWindow));
    cache.report = analyse_harmonics(scratch, capture.sample_rate(), valid);
  } else {
    // A failed snapshot drops the report instead of leaving an old one on show.
    cache.report.reset();
  }
  // Stamped after a failure too, so with a full window and the same sequence the next attempt also
  // waits for the interval.
  cache.last_time = now;
  return true;
}

}  // namespace brimholt::distortion
