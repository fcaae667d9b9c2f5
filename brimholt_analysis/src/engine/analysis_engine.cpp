#include "brimholt_analysis/src/engine/analysis_engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::analysis {
namespace {

constexpr std::size_t kBins = AnalysisShared::kSpectrumBins;
constexpr std::size_t kCols = AnalysisShared::kSpectrumColumns;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN on either side counts as a change.
bool differs(float a, float b) noexcept { return !(a == b); }

// The larger of a and b, a NaN on either side ignored (std::fmax's rule, inline: the library
// call costs more than the rest of a frame's statistics).
inline float max_ignoring_nan(float a, float b) noexcept { return (b > a || std::isnan(a)) ? b : a; }

// Decaying state below the smallest normal float becomes 0 (non-negative values only).
float flush_subnormal(float x) noexcept { return x < std::numeric_limits<float>::min() ? 0.0f : x; }

float follower_coef(float time_ms, float sample_rate) noexcept {
  return std::exp(-1.0f / (std::fmax(time_ms, 0.01f) * sample_rate * 0.001f));
}

}  // namespace

AnalysisEngine::AnalysisEngine(float sample_rate, AnalysisKind kind, std::shared_ptr<AnalysisShared> shared)
    : kind_(kind), features_(features_of(kind)), shared_(std::move(shared)), sample_rate_(sample_rate) {
  if (!is_valid_kind(kind)) throw std::invalid_argument("analysis kind above 13");
  if (!shared_ || shared_->kind() != kind) throw std::invalid_argument("the shared record is of another kind");
  if (features_ & kSpectrum) {
    columns_ = spectrum_columns_of(kind);
    plan_ = std::make_unique<dsp::ComplexFft>(kFftSize);
    rings_.assign(columns_ * kFftSize, 0.0f);
    fft_buffer_.assign(kFftSize, dsp::Complex{});
    window_.resize(kFftSize);
    window_power_ = 0.0f;
    for (std::size_t i = 0; i < kFftSize; ++i) {
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kFftSize);
      window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
      window_power_ += window_[i] * window_[i];
    }
    power_.assign(kBins * kCols, 0.0f);
    smoothed_.assign(kBins * kCols, 0.0f);
    if (features_ & kFourColumns) peak_.assign(kBins * kCols, 0.0f);
    if (features_ & kFlux) previous_mean_.assign(kBins, 0.0f);
  }
  if (features_ & kBands) {
    band_index_.resize(kBins);
    const double top = std::min(static_cast<double>(sample_rate) * 0.5, 20000.0);
    for (std::size_t k = 0; k < kBins; ++k) {
      const double f = static_cast<double>(k) * static_cast<double>(sample_rate) / static_cast<double>(kFftSize);
      const double b = std::floor(96.0 * std::log(std::max(f, 20.0) / 20.0) / std::log(top / 20.0));
      band_index_[k] = static_cast<std::uint16_t>(std::clamp(b, 0.0, 96.0));
    }
  }
  tempo_ = 120.0f;
  beats_per_sample_ = 120.0 / (static_cast<double>(sample_rate) * 60.0);
  window_samples_ = std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(sample_rate * 0.1f), 1);
  attack_coef_ = std::exp(-1.0f / (sample_rate * 0.01f));
  release_coef_ = std::exp(-1.0f / (sample_rate * 0.1f));
  clip_level_ = 1.0f;
  reset();
}

void AnalysisEngine::configure(const AnalysisSettings& s) noexcept {
  AnalysisShared& sh = *shared_;
  if (sh.reset_requested.exchange(false, std::memory_order_acq_rel)) reset();
  if (settings_.freeze && !s.freeze) {
    history_frames_ = 0;
    sh.restart_capture();
  }
  const std::uint64_t w =
      std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(std::round(s.window_ms * 0.001f * sample_rate_)), 1);
  if (w != window_samples_) {
    window_samples_ = w;
    flux_peak_ = 0.0f;
    window_count_ = 0;
    sum_left_sq_ = sum_right_sq_ = sum_cross_ = 0.0;
    window_peak_left_ = window_peak_right_ = 0.0f;
  }
  if (differs(s.attack_ms, settings_.attack_ms)) attack_coef_ = follower_coef(s.attack_ms, sample_rate_);
  if (differs(s.release_ms, settings_.release_ms)) release_coef_ = follower_coef(s.release_ms, sample_rate_);
  if (differs(s.threshold, settings_.threshold) || differs(s.clip_threshold_db, settings_.clip_threshold_db)) {
    const float t = kind_ == 13 ? s.clip_threshold_db : s.threshold;
    clip_level_ = std::pow(10.0f, t / 20.0f);
  }
  if (s.mode != settings_.mode || s.envelope_mode != settings_.envelope_mode) follower_left_ = follower_right_ = 0.0f;
  settings_ = s;
}

void AnalysisEngine::set_transport(float tempo_bpm, double beat_position) noexcept {
  if (!(features_ & kBeat)) return;
  tempo_ = tempo_bpm;
  beat_position_ = beat_position;
  beats_per_sample_ = static_cast<double>(tempo_bpm) / (static_cast<double>(sample_rate_) * 60.0);
  if (!settings_.freeze) {
    double phase = std::fmod(beat_position, 1.0);
    if (phase < 0.0) phase += 1.0;
    shared_->tempo.store(tempo_bpm, std::memory_order_relaxed);
    shared_->beat_phase.store(static_cast<float>(phase), std::memory_order_relaxed);
  }
}

void AnalysisEngine::push_frame(float left, float right, AuxFrame aux) noexcept {
  left = core::finite_or_zero(left);
  right = core::finite_or_zero(right);
  const float aux_left = aux.present ? core::finite_or_zero(aux.left) : 0.0f;
  const float aux_right = aux.present ? core::finite_or_zero(aux.right) : 0.0f;
  const std::uint32_t f = features_;
  AnalysisShared& sh = *shared_;

  frames_total_ += 1;
  if (f & kBeat) beat_position_ += beats_per_sample_;
  const float abs_left = std::fabs(left);
  const float abs_right = std::fabs(right);
  if (f & kWindowSums) {
    const auto l = static_cast<double>(left), r = static_cast<double>(right);
    sum_left_sq_ += l * l;
    sum_right_sq_ += r * r;
    sum_cross_ += l * r;
    window_peak_left_ = max_ignoring_nan(window_peak_left_, abs_left);
    window_peak_right_ = max_ignoring_nan(window_peak_right_, abs_right);
  }
  if (f & kAuxPresent) sh.aux_present.store(aux.present, std::memory_order_relaxed);
  if (f & kClips) {
    max_abs_left_ = max_ignoring_nan(max_abs_left_, abs_left);
    max_abs_right_ = max_ignoring_nan(max_abs_right_, abs_right);
    const bool clip_l = clip_level_ <= abs_left;
    const bool clip_r = clip_level_ <= abs_right;
    clip_samples_left_ += clip_l;
    clip_samples_right_ += clip_r;
    clip_events_left_ += clip_l && !clipping_left_;
    clip_events_right_ += clip_r && !clipping_right_;
    clipping_left_ = clip_l;
    clipping_right_ = clip_r;
  }
  if (f & kFollower) {
    const bool square = (kind_ == 13 ? settings_.envelope_mode : settings_.mode) == 1;
    const float xl = square ? left * left : abs_left;
    const float xr = square ? right * right : abs_right;
    const float cl = xl > follower_left_ ? attack_coef_ : release_coef_;
    const float cr = xr > follower_right_ ? attack_coef_ : release_coef_;
    follower_left_ = flush_subnormal(cl * (follower_left_ - xl) + xl);
    follower_right_ = flush_subnormal(cr * (follower_right_ - xr) + xr);
  }
  if (f & kStatsWindow) window_count_ += 1;
  if (!settings_.freeze && sh.history_length != 0) write_history(left, right, aux_left, aux_right);
  if (f & kSpectrum) {
    rings_[ring_position_] = left;
    rings_[kFftSize + ring_position_] = right;
    if (columns_ == 4) {
      rings_[2 * kFftSize + ring_position_] = aux_left;
      rings_[3 * kFftSize + ring_position_] = aux_right;
    }
    ring_position_ = (ring_position_ + 1) & (kFftSize - 1);
    hop_count_ += 1;
    if (hop_count_ >= kHop && frames_total_ >= kFftSize) {
      hop_count_ = 0;
      analysis_hop();
    }
  }
  if ((f & kStatsWindow) && window_count_ >= window_samples_) close_window();
}

void AnalysisEngine::write_history(float left, float right, float aux_left, float aux_right) noexcept {
  AnalysisShared& sh = *shared_;
  float v[8];
  std::uint64_t n = sh.history_channels;
  const auto follower_pair = [&](std::uint32_t mode, float* out) {
    out[0] = mode == 1 ? std::sqrt(follower_left_) : follower_left_;
    out[1] = mode == 1 ? std::sqrt(follower_right_) : follower_right_;
  };
  const auto beat_pair = [&](float* out) {
    out[0] = static_cast<float>(beat_position_ - std::floor(beat_position_));  // exact: the fractional part
    out[1] = tempo_;
  };
  v[0] = left;
  v[1] = right;
  if (kind_ == 13) {
    v[2] = aux_left;
    v[3] = aux_right;
    beat_pair(v + 4);
    follower_pair(settings_.envelope_mode, v + 6);
  } else if (kind_ == 12) {
    follower_pair(settings_.mode, v + 2);
  } else if (n > 2) {
    v[2] = aux_left;
    v[3] = aux_right;
    if (n > 4) {
      if (features_ & kBeat)
        beat_pair(v + 4);
      else
        follower_pair(settings_.mode, v + 4);
    }
  }
  const std::uint64_t base = (history_frames_ & (sh.history_length - 1)) * n;
  // Publication order: see the header of AnalysisShared.
  for (std::uint64_t c = 0; c < n; ++c) sh.history[base + c].store(v[c], std::memory_order_release);
  history_frames_ += 1;
  sh.history_written.store(history_frames_, std::memory_order_release);
}

void AnalysisEngine::analysis_hop() noexcept {
  AnalysisShared& sh = *shared_;
  const float a = settings_.smoothing_ms > 0.0f
                      ? std::exp(-static_cast<float>(kHop) / (settings_.smoothing_ms * 0.001f * sample_rate_))
                      : 0.0f;
  // |2X[k]|^2 / 4 times g / (window power x 4096), g = 1 at bins 0 and 2048, else 2.
  const float edge = 0.25f / (window_power_ * static_cast<float>(kFftSize));
  const float middle = 2.0f * edge;
  const bool hold = (features_ & kFourColumns) != 0;
  // Two real columns per complex transform: z = x + i y, X[k] = (Z[k] + conj Z[N-k]) / 2,
  // Y[k] = (Z[k] - conj Z[N-k]) / 2i.
  for (std::size_t c = 0; c < columns_; c += 2) {
    const float* x = rings_.data() + c * kFftSize;
    const float* y = x + kFftSize;
    // Oldest sample first: the ring from the write position to its end, then its start.
    const std::size_t tail = kFftSize - ring_position_;
    dsp::Complex* buffer = fft_buffer_.data();
    const float* w = window_.data();
    for (std::size_t j = 0; j < tail; ++j)
      buffer[j] = dsp::Complex(x[ring_position_ + j] * w[j], y[ring_position_ + j] * w[j]);
    for (std::size_t j = tail; j < kFftSize; ++j) buffer[j] = dsp::Complex(x[j - tail] * w[j], y[j - tail] * w[j]);
    plan_->forward(fft_buffer_, fft_buffer_);
    const dsp::Complex* z = fft_buffer_.data();
    for (std::size_t k = 0; k < kBins; ++k) {
      const dsp::Complex a_k = z[k];
      const dsp::Complex b_k = z[(kFftSize - k) & (kFftSize - 1)];
      const float xr = a_k.real() + b_k.real(), xi = a_k.imag() - b_k.imag();  // 2 X[k]
      const float yr = a_k.real() - b_k.real(), yi = a_k.imag() + b_k.imag();  // 2i Y[k]
      const float g = (k == 0 || k == kBins - 1) ? edge : middle;
      const float px = (xr * xr + xi * xi) * g;
      const float py = (yr * yr + yi * yi) * g;
      float* pw = power_.data() + k * kCols + c;
      pw[0] = px;
      pw[1] = py;
    }
  }
  // The same steps for every bin and column, as one flat run the compiler vectorizes (the
  // columns a two-column kind leaves unused stay 0).
  {
    const std::size_t count = kBins * kCols;
    const float* pw = power_.data();
    float* sm = smoothed_.data();
    for (std::size_t i = 0; i < count; ++i) sm[i] = flush_subnormal((sm[i] - pw[i]) * a + pw[i]);
    if (hold) {
      float* pk = peak_.data();
      for (std::size_t i = 0; i < count; ++i) pk[i] = max_ignoring_nan(pk[i], sm[i]);
    }
  }
  if (features_ & kFlux) {
    float rise = 0.0f, total = 0.0f;
    for (std::size_t k = 0; k < kBins; ++k) {
      const float m = (power_[k * kCols] + power_[k * kCols + 1]) / 2.0f;
      rise += std::max(m - previous_mean_[k], 0.0f);
      total += m;
      previous_mean_[k] = m;
    }
    flux_ = total > 1e-14f ? std::clamp(rise / total, 0.0f, 1.0f) : 0.0f;
    flux_peak_ = max_ignoring_nan(flux_peak_, flux_);
    const std::uint64_t cooldown =
        core::saturating_cast<std::uint64_t>(std::round(settings_.cooldown_ms * 0.001f * sample_rate_));
    const float threshold = kind_ == 13 ? settings_.flux_threshold : settings_.threshold;
    if (flux_ >= threshold && total > 1e-10f && (onset_count_ == 0 || frames_total_ - last_onset_frame_ >= cooldown)) {
      onset_count_ += 1;
      last_onset_frame_ = frames_total_;
      onset_flag_ = true;
    }
  }
  if (settings_.freeze) return;
  const float* source = hold && settings_.peak_hold ? peak_.data() : smoothed_.data();
  sh.spectrum_sequence.fetch_add(1, std::memory_order_seq_cst);
  std::atomic<float>* spectrum = &sh.spectrum[0];
  if (columns_ == kCols) {
    for (std::size_t i = 0; i < kBins * kCols; ++i) spectrum[i].store(source[i], std::memory_order_release);
  } else {
    for (std::size_t k = 0; k < kBins; ++k)
      for (std::size_t c = 0; c < columns_; ++c)
        spectrum[k * kCols + c].store(source[k * kCols + c], std::memory_order_release);
  }
  sh.spectrum_sequence.fetch_add(1, std::memory_order_seq_cst);
  if (features_ & kBands) {
    // The band index never falls with k: each band's bins are one run, summed in a register
    // in the same order as bin by bin.
    std::array<float, AnalysisShared::kBandCount> sums{};
    std::uint16_t band = band_index_[1];
    float run = 0.0f;
    for (std::size_t k = 1; k < kBins; ++k) {
      const std::uint16_t b = band_index_[k];
      if (b != band) {
        if (band < AnalysisShared::kBandCount) sums[band] += run;
        band = b;
        run = 0.0f;
      }
      run += (power_[k * kCols] + power_[k * kCols + 1]) / 2.0f;
    }
    if (band < AnalysisShared::kBandCount) sums[band] += run;
    const std::uint64_t written = sh.bands_written.load(std::memory_order_relaxed);
    const std::size_t base = (written & (AnalysisShared::kBandFrames - 1)) * AnalysisShared::kBandCount;
    for (std::size_t b = 0; b < sums.size(); ++b) sh.band_history[base + b].store(sums[b], std::memory_order_relaxed);
    sh.bands_written.store(written + 1, std::memory_order_release);
  }
}

void AnalysisEngine::close_window() noexcept {
  AnalysisShared& sh = *shared_;
  if (!settings_.freeze) {
    const double root = std::sqrt(sum_left_sq_ * sum_right_sq_);
    const float correlation = root <= 1e-20 ? kNaN : static_cast<float>(std::clamp(sum_cross_ / root, -1.0, 1.0));
    const double both = sum_left_sq_ + sum_right_sq_;
    const float balance = both > 1e-20 ? static_cast<float>((sum_right_sq_ - sum_left_sq_) / both) : kNaN;
    const double n = static_cast<double>(window_count_);
    const LevelSummary s{window_peak_left_,
                         window_peak_right_,
                         static_cast<float>(std::sqrt(sum_left_sq_ / n)),
                         static_cast<float>(std::sqrt(sum_right_sq_ / n)),
                         correlation,
                         balance,
                         flux_peak_,
                         onset_flag_ ? 1.0f : 0.0f};
    sh.summary.store<std::memory_order_relaxed>(s);
    const std::uint64_t written = sh.stats_written.load(std::memory_order_relaxed);
    const std::size_t slot = written & (AnalysisShared::kStatsSlots - 1);
    sh.stats[slot].store<std::memory_order_relaxed>(s);
    sh.stats_positions[slot].store(frames_total_, std::memory_order_relaxed);
    sh.stats_written.store(written + 1, std::memory_order_release);
  }
  sh.clip_samples_left.store(clip_samples_left_, std::memory_order_relaxed);
  sh.clip_samples_right.store(clip_samples_right_, std::memory_order_relaxed);
  sh.clip_events_left.store(clip_events_left_, std::memory_order_relaxed);
  sh.clip_events_right.store(clip_events_right_, std::memory_order_relaxed);
  sh.max_abs_left.store(max_abs_left_, std::memory_order_relaxed);
  sh.max_abs_right.store(max_abs_right_, std::memory_order_relaxed);
  sh.onsets.store(onset_count_, std::memory_order_relaxed);
  flux_peak_ = 0.0f;
  onset_flag_ = false;
  window_count_ = 0;
  sum_left_sq_ = sum_right_sq_ = sum_cross_ = 0.0;
  window_peak_left_ = window_peak_right_ = 0.0f;
}

void AnalysisEngine::reset() noexcept {
  frames_total_ = 0;
  history_frames_ = 0;
  beat_position_ = 0.0;
  window_count_ = 0;
  sum_left_sq_ = sum_right_sq_ = sum_cross_ = 0.0;
  window_peak_left_ = window_peak_right_ = 0.0f;
  max_abs_left_ = max_abs_right_ = 0.0f;
  clip_samples_left_ = clip_samples_right_ = clip_events_left_ = clip_events_right_ = 0;
  clipping_left_ = clipping_right_ = false;
  follower_left_ = follower_right_ = 0.0f;
  ring_position_ = 0;
  hop_count_ = 0;
  onset_count_ = 0;
  last_onset_frame_ = 0;
  flux_ = 0.0f;
  flux_peak_ = 0.0f;
  onset_flag_ = false;
  std::fill(rings_.begin(), rings_.end(), 0.0f);
  std::fill(fft_buffer_.begin(), fft_buffer_.end(), dsp::Complex{});
  std::fill(power_.begin(), power_.end(), 0.0f);
  std::fill(previous_mean_.begin(), previous_mean_.end(), 0.0f);
  std::fill(smoothed_.begin(), smoothed_.end(), 0.0f);
  std::fill(peak_.begin(), peak_.end(), 0.0f);
  shared_->reset_record(core::saturating_cast<std::uint32_t>(std::round(sample_rate_)));
}

}  // namespace brimholt::analysis
