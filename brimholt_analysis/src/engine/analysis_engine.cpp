/*
 * Turns a stereo signal, with an optional auxiliary pair, into level statistics, clip counts,
 * envelopes, spectra, onsets and band sums, and publishes them in a shared record of atomics. The
 * push calls replace non-finite samples and hand over segments in which a spectrum hop or
 * statistics window can end only at the last frame. Each segment then runs the features that the
 * kind's bit mask selects, and finishes with the hop analysis and the window close when they are
 * due. Settings, transport and audio calls change the same plain members without a lock, so they
 * must not overlap; only the shared record is meant for other threads.
 */
#include "brimholt_analysis/src/engine/analysis_engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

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

// The larger of a and b where neither can be NaN (samples read finite, peaks from 0): one
// instruction, no branch.
inline float max_of(float a, float b) noexcept { return b > a ? b : a; }

// Four floats in one register (GCC and Clang vector extensions): lane-wise IEEE arithmetic,
// comparisons giving all-ones or all-zero lanes.
using Lanes = float __attribute__((vector_size(16)));
using Mask = std::int32_t __attribute__((vector_size(16)));
constexpr float kSmallestNormal = std::numeric_limits<float>::min();
inline Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }
// a in the lanes where mask is set, else b.
inline Lanes pick(Mask mask, Lanes a, Lanes b) noexcept {
  // The choice is made bit by bit, so each mask lane must be all ones or all zeros; a partly set
  // lane would mix the bits of two floats.
  return reinterpret_cast<Lanes>((reinterpret_cast<Mask>(a) & mask) | (reinterpret_cast<Mask>(b) & ~mask));
}

// Decaying state below the smallest normal float becomes 0 (non-negative values only).
float flush_subnormal(float x) noexcept { return x < kSmallestNormal ? 0.0f : x; }

float follower_coef(float time_ms, float sample_rate) noexcept {
  // The share of the old value kept per sample by a one-pole follower: 10 ms at 48000 Hz is 480
  // samples, giving exp(-1/480), about 0.998. The floor of 0.01 ms avoids a division by zero, and
  // std::fmax also turns a NaN time into that floor.
  return std::exp(-1.0f / (std::fmax(time_ms, 0.01f) * sample_rate * 0.001f));
}

}  // namespace

// Sizes every working buffer by feature, so the processing methods only index into them; the
// buffer of a feature the kind lacks stays empty. Throws std::invalid_argument for an invalid
// kind, and for a shared record that is null or of another kind.
AnalysisEngine::AnalysisEngine(float sample_rate, AnalysisKind kind, std::shared_ptr<AnalysisShared> shared)
    : kind_(kind), features_(features_of(kind)), shared_(std::move(shared)), sample_rate_(sample_rate) {
  if (!is_valid_kind(kind)) throw std::invalid_argument("analysis kind above 13");
  if (!shared_ || shared_->kind() != kind) throw std::invalid_argument("the shared record is of another kind");
  if (features_ & kSpectrum) {
    columns_ = spectrum_columns_of(kind);
    plan_ = std::make_unique<dsp::ComplexFft>(kFftSize);
    rings_.assign(columns_ * kFftSize, 0.0f);
    fft_buffer_.assign(kFftSize, dsp::Complex{});
    split_.assign(2 * kFftSize, 0.0f);
    window_.resize(kFftSize);
    window_power_ = 0.0f;
    for (std::size_t i = 0; i < kFftSize; ++i) {
      // Dividing by the full size, not size minus one, makes the Hann window periodic: its second
      // zero would fall on the sample after the last. For 4096 points the squares add up to about
      // 1536, which analysis_hop uses to scale power.
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(kFftSize);
      window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(phase));
      window_power_ += window_[i] * window_[i];
    }
    power_.assign(kBins * kCols, 0.0f);
    smoothed_.assign(kBins * kCols, 0.0f);
    // Allocated under the same flag that analysis_hop tests before it touches the peaks; the two
    // conditions have to stay alike.
    if (features_ & kFourColumns) peak_.assign(kBins * kCols, 0.0f);
    if (features_ & kFlux) previous_mean_.assign(kBins, 0.0f);
    if (features_ & (kFlux | kBands)) mean_.assign(kBins, 0.0f);
  }
  // Six runs of kChunk floats: left, right, auxiliary left, auxiliary right, then the two follower
  // outputs. push_block fills the first four and push_segment the last two.
  chunk_.assign(6 * kChunk, 0.0f);
  if (features_ & kBands) {
    band_index_.resize(kBins);
    // Logarithmic bands from 20 Hz up to 20 kHz or half the sample rate, whichever is lower. Bins
    // below 20 Hz go to band 0, and bins from the top frequency upward get index 96. At 48000 Hz
    // with 4096 points, bin 100 is 1171.9 Hz and 96 * ln(58.59) / ln(1000) is 56.6, so it lands in
    // band 56.
    const double top = std::min(static_cast<double>(sample_rate) * 0.5, 20000.0);
    for (std::size_t k = 0; k < kBins; ++k) {
      const double f = static_cast<double>(k) * static_cast<double>(sample_rate) / static_cast<double>(kFftSize);
      const double b = std::floor(96.0 * std::log(std::max(f, 20.0) / 20.0) / std::log(top / 20.0));
      band_index_[k] = static_cast<std::uint16_t>(std::clamp(b, 0.0, 96.0));
    }
  }
  tempo_ = 120.0f;
  beats_per_sample_ = 120.0 / (static_cast<double>(sample_rate) * 60.0);
  // Starting values for a 100 ms window, 10 ms attack, 100 ms release and a clip level of 0 dB.
  // configure replaces a coefficient or the clip level only when its setting differs from the
  // stored one, so until then these stay in force.
  window_samples_ = std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(sample_rate * 0.1f), 1);
  attack_coef_ = std::exp(-1.0f / (sample_rate * 0.01f));
  release_coef_ = std::exp(-1.0f / (sample_rate * 0.1f));
  clip_level_ = 1.0f;
  reset();
}

void AnalysisEngine::configure(const AnalysisSettings& s) noexcept {
  AnalysisShared& sh = *shared_;
  // The exchange reads and clears the request in one step, so each request is served once and one
  // raised just afterwards waits for the next call. The reset comes first so that the new settings
  // act on cleared state.
  if (sh.reset_requested.exchange(false, std::memory_order_acq_rel)) reset();
  // No history is written while frozen, so on release the capture starts again at frame 0 instead
  // of joining samples from both sides of the gap.
  if (settings_.freeze && !s.freeze) {
    history_frames_ = 0;
    sh.restart_capture();
  }
  const std::uint64_t w =
      std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(std::round(s.window_ms * 0.001f * sample_rate_)), 1);
  // A new length drops the window in progress, because its sums were gathered towards another end.
  // The length is at least one frame, so close_window never divides by zero; 50 ms at 48000 Hz
  // gives 2400 frames.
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
    // Kind 13 has a clip threshold of its own; the other kinds share the general one. Decibels
    // become linear amplitude here, so -6 dB gives about 0.501, and push_segment can compare plain
    // absolute samples.
    const float t = kind_ == 13 ? s.clip_threshold_db : s.threshold;
    clip_level_ = std::pow(10.0f, t / 20.0f);
  }
  // The follower holds squared values in mode 1 and absolute values otherwise, so a value carried
  // across a mode change would be read on the wrong scale.
  if (s.mode != settings_.mode || s.envelope_mode != settings_.envelope_mode) follower_left_ = follower_right_ = 0.0f;
  // Stored last, since the comparisons above need the previous settings.
  settings_ = s;
}

// Re-anchors the beat position, which the push calls then advance by one step per frame. At 120
// bpm and 48000 Hz a beat lasts 24000 frames. While frozen the position is still taken over, but
// the published tempo and phase keep their last values.
void AnalysisEngine::set_transport(float tempo_bpm, double beat_position) noexcept {
  if (!(features_ & kBeat)) return;
  tempo_ = tempo_bpm;
  beat_position_ = beat_position;
  beats_per_sample_ = static_cast<double>(tempo_bpm) / (static_cast<double>(sample_rate_) * 60.0);
  if (!settings_.freeze) {
    // std::fmod keeps the sign of its first argument: a position of -0.25 gives -0.25, and adding
    // one makes it the phase 0.75.
    double phase = std::fmod(beat_position, 1.0);
    if (phase < 0.0) phase += 1.0;
    shared_->tempo.store(tempo_bpm, std::memory_order_relaxed);
    shared_->beat_phase.store(static_cast<float>(phase), std::memory_order_relaxed);
  }
}

void AnalysisEngine::push_frame(float left, float right, AuxFrame aux) noexcept {
  // One frame never reaches past the next hop or window end: a segment of its own.
  const float l = core::finite_or_zero(left);
  const float r = core::finite_or_zero(right);
  const float al = aux.present ? core::finite_or_zero(aux.left) : 0.0f;
  const float ar = aux.present ? core::finite_or_zero(aux.right) : 0.0f;
  push_segment(&l, &r, &al, &ar, 1, aux.present);
}

// The auxiliary input may be shorter than the main one, and its pointers are not read when
// aux_frames is 0. Input is copied into chunk_ piece by piece, so the caller's buffers stay
// unchanged.
void AnalysisEngine::push_block(const float* left, const float* right, const float* aux_left, const float* aux_right,
                                std::size_t frames, std::size_t aux_frames) noexcept {
  float* l = chunk_.data();
  float* r = l + kChunk;
  float* al = r + kChunk;
  float* ar = al + kChunk;
  for (std::size_t start = 0; start < frames; start += kChunk) {
    const std::size_t n = std::min(kChunk, frames - start);
    // The comparison comes before the subtraction because the sizes are unsigned: past the end of
    // the auxiliary input the difference would wrap to a huge count.
    const std::size_t aux_n = aux_frames > start ? std::min(aux_frames - start, n) : 0;
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = core::finite_or_zero(left[start + i]);
      r[i] = core::finite_or_zero(right[start + i]);
    }
    for (std::size_t i = 0; i < aux_n; ++i) {
      al[i] = core::finite_or_zero(aux_left[start + i]);
      ar[i] = core::finite_or_zero(aux_right[start + i]);
    }
    // The scratch runs still hold the previous chunk, so the part without auxiliary input has to
    // be set to silence.
    std::fill(al + aux_n, al + n, 0.0f);
    std::fill(ar + aux_n, ar + n, 0.0f);
    // Cut where a hop or a window end falls: everything before it runs feature by feature.
    for (std::size_t pos = 0; pos < n;) {
      std::size_t m = n - pos;
      if (features_ & kSpectrum) {
        // A hop needs both enough new frames and a full ring, hence the larger of the two
        // distances. With 4000 frames seen and a hop already overdue, to_full is 96 and to_hop is
        // 1, so the segment may run 96 frames. A condition already met counts as 1, which keeps
        // the segment from being empty.
        const std::uint64_t to_hop = hop_count_ < kHop ? kHop - hop_count_ : 1;
        const std::uint64_t to_full = frames_total_ < kFftSize ? kFftSize - frames_total_ : 1;
        m = static_cast<std::size_t>(std::min<std::uint64_t>(m, std::max(to_hop, to_full)));
      }
      if (features_ & kStatsWindow) {
        const std::uint64_t to_end = window_count_ < window_samples_ ? window_samples_ - window_count_ : 1;
        m = static_cast<std::size_t>(std::min<std::uint64_t>(m, to_end));
      }
      // The auxiliary input counts as present only if it covers the whole segment: with aux_n at
      // 100, a segment from 64 to 128 is reported as absent.
      push_segment(l + pos, r + pos, al + pos, ar + pos, m, pos + m <= aux_n);
      pos += m;
    }
  }
}

// Expects finite samples and a segment that does not run past the next hop or window end, because
// both are tested only once, after all frames are in. The follower runs before the history, which
// records its output.
void AnalysisEngine::push_segment(const float* left, const float* right, const float* aux_left, const float* aux_right,
                                  std::size_t m, bool aux_present) noexcept {
  const std::uint32_t f = features_;
  AnalysisShared& sh = *shared_;
  frames_total_ += m;
  if (f & kWindowSums) {
    double sl = sum_left_sq_, sr = sum_right_sq_, sc = sum_cross_;
    float pl = window_peak_left_, pr = window_peak_right_;
    for (std::size_t i = 0; i < m; ++i) {
      const auto x = static_cast<double>(left[i]), y = static_cast<double>(right[i]);
      sl += x * x;
      sr += y * y;
      sc += x * y;
      pl = max_of(pl, std::fabs(left[i]));
      pr = max_of(pr, std::fabs(right[i]));
    }
    sum_left_sq_ = sl;
    sum_right_sq_ = sr;
    sum_cross_ = sc;
    window_peak_left_ = pl;
    window_peak_right_ = pr;
  }
  if (f & kAuxPresent) sh.aux_present.store(aux_present, std::memory_order_relaxed);
  if (f & kClips) {
    float ml = max_abs_left_, mr = max_abs_right_;
    bool cl = clipping_left_, cr = clipping_right_;
    std::uint64_t samples_l = 0, samples_r = 0, events_l = 0, events_r = 0;
    const float level = clip_level_;
    for (std::size_t i = 0; i < m; ++i) {
      const float a = std::fabs(left[i]), b = std::fabs(right[i]);
      ml = max_of(ml, a);
      mr = max_of(mr, b);
      const bool now_l = level <= a, now_r = level <= b;
      samples_l += now_l;
      samples_r += now_r;
      // An event is a step from below the level to at or above it. The state is kept between
      // segments, so a clipped run that spans two of them counts once. At level 1.0 the samples
      // 0.9, 1.0, 1.1, 0.5, 1.0 give three clipped samples and two events.
      events_l += now_l && !cl;
      events_r += now_r && !cr;
      cl = now_l;
      cr = now_r;
    }
    max_abs_left_ = ml;
    max_abs_right_ = mr;
    clipping_left_ = cl;
    clipping_right_ = cr;
    clip_samples_left_ += samples_l;
    clip_samples_right_ += samples_r;
    clip_events_left_ += events_l;
    clip_events_right_ += events_r;
  }
  float* fol_l = chunk_.data() + 4 * kChunk;
  float* fol_r = fol_l + kChunk;
  if (f & kFollower) {
    const bool square = (kind_ == 13 ? settings_.envelope_mode : settings_.mode) == 1;
    // Both channels in the lanes of one register: the choice of coefficient and the flush
    // are masks there, with no branch (a coin toss on noise) and no trip through the
    // integer unit on the chain from frame to frame. Lane by lane the arithmetic is that of
    // single floats.
    Lanes follower{follower_left_, follower_right_, 0.0f, 0.0f};
    const Lanes attack = splat(attack_coef_), release = splat(release_coef_), smallest = splat(kSmallestNormal);
    for (std::size_t i = 0; i < m; ++i) {
      const float xl = square ? left[i] * left[i] : std::fabs(left[i]);
      const float xr = square ? right[i] * right[i] : std::fabs(right[i]);
      const Lanes x{xl, xr, 0.0f, 0.0f};
      // Moves from the old value towards x, with the attack coefficient when x is higher and the
      // release coefficient otherwise. From 0 towards 1 with a coefficient of 0.9 the result is
      // 0.9 * (0 - 1) + 1 = 0.1.
      const Lanes y = pick(x > follower, attack, release) * (follower - x) + x;
      follower = pick(y < smallest, Lanes{}, y);
      fol_l[i] = follower[0];
      fol_r[i] = follower[1];
    }
    follower_left_ = follower[0];
    follower_right_ = follower[1];
  } else {
    // Kinds without a follower still need these runs filled, because write_frames reads them for
    // every kind; the state stays 0 there.
    std::fill(fol_l, fol_l + m, follower_left_);
    std::fill(fol_r, fol_r + m, follower_right_);
  }
  if (f & kStatsWindow) window_count_ += m;
  if (!settings_.freeze && sh.history_length != 0) {
    write_history(left, right, aux_left, aux_right, fol_l, fol_r, m);
  } else if (f & kBeat) {
    // write_frames normally advances the beat, so this keeps it moving when no history is written.
    // Adding step by step rounds exactly as write_frames does, which one multiplication by m would
    // not.
    double beat = beat_position_;
    for (std::size_t i = 0; i < m; ++i) beat += beats_per_sample_;
    beat_position_ = beat;
  }
  if (f & kSpectrum) {
    for (std::size_t done = 0; done < m;) {
      // Copies up to the end of the ring, then goes on from its start. With a ring of 4096,
      // position 4000 and 200 frames, the runs are 96 and 104. The mask below needs kFftSize to be
      // a power of two.
      const std::size_t k = std::min(m - done, kFftSize - ring_position_);
      float* ring = rings_.data() + ring_position_;
      std::copy(left + done, left + done + k, ring);
      std::copy(right + done, right + done + k, ring + kFftSize);
      if (columns_ == 4) {
        std::copy(aux_left + done, aux_left + done + k, ring + 2 * kFftSize);
        std::copy(aux_right + done, aux_right + done + k, ring + 3 * kFftSize);
      }
      ring_position_ = (ring_position_ + k) & (kFftSize - 1);
      done += k;
    }
    hop_count_ += m;
    if (hop_count_ >= kHop && frames_total_ >= kFftSize) {
      hop_count_ = 0;
      analysis_hop();
    }
  }
  // Closed after the hop, so an onset found on the window's last frame still belongs to this
  // window.
  if ((f & kStatsWindow) && window_count_ >= window_samples_) close_window();
}

void AnalysisEngine::write_history(const float* left, const float* right, const float* aux_left, const float* aux_right,
                                   const float* follower_left, const float* follower_right, std::size_t m) noexcept {
  // Picks a copy of the loop with the channel count fixed at compile time; any count other than 2,
  // 4 or 6 is handled as 8.
  switch (shared_->history_channels) {
    case 2: write_frames<2>(left, right, aux_left, aux_right, follower_left, follower_right, m); break;
    case 4: write_frames<4>(left, right, aux_left, aux_right, follower_left, follower_right, m); break;
    case 6: write_frames<6>(left, right, aux_left, aux_right, follower_left, follower_right, m); break;
    default: write_frames<8>(left, right, aux_left, aux_right, follower_left, follower_right, m); break;
  }
}

template <std::size_t Channels>
void AnalysisEngine::write_frames(const float* left, const float* right, const float* aux_left, const float* aux_right,
                                  const float* follower_left, const float* follower_right, std::size_t m) noexcept {
  AnalysisShared& sh = *shared_;
  // The mask replaces a modulo, so the history length must be a power of two; push_segment has
  // already ruled out 0.
  const std::uint64_t mask = sh.history_length - 1;
  const bool beat = (features_ & kBeat) != 0;
  const bool follower_pair_first = kind_ == 12;
  // Undoes the squaring that push_segment applies under the same condition, so the history holds
  // amplitudes in either mode.
  const bool root = (kind_ == 13 ? settings_.envelope_mode : settings_.mode) == 1;
  const double step = beats_per_sample_;
  const float tempo = tempo_;
  double position = beat_position_;
  std::uint64_t frame = history_frames_;
  std::atomic<float>* history = &sh.history[0];
  // Publication order: see the header of AnalysisShared.
  for (std::size_t i = 0; i < m; ++i) {
    float v[8];
    v[0] = left[i];
    v[1] = right[i];
    const float fl = root ? std::sqrt(follower_left[i]) : follower_left[i];
    const float fr = root ? std::sqrt(follower_right[i]) : follower_right[i];
    if (beat) position += step;
    const float phase = static_cast<float>(position - std::floor(position));  // exact: the fractional part
    // All eight values are prepared, but only the first Channels of them are stored. Kind 12 has
    // the follower pair in slots 2 and 3 where others have the auxiliary pair, and kinds with a
    // beat put phase and tempo in slots 4 and 5.
    v[2] = follower_pair_first ? fl : aux_left[i];
    v[3] = follower_pair_first ? fr : aux_right[i];
    v[4] = beat ? phase : fl;
    v[5] = beat ? tempo : fr;
    v[6] = fl;
    v[7] = fr;
    std::atomic<float>* slot = history + (frame & mask) * Channels;
    // One store per channel, written out: as a loop the values went through memory first.
    [&]<std::size_t... C>(std::index_sequence<C...>) { (slot[C].store(v[C], std::memory_order_release), ...); }
    (std::make_index_sequence<Channels>{});
    frame += 1;
    // Raised after the frame's channels are stored: a reader that loads this count with acquire
    // order sees every frame below it, as long as the ring has not gone round since.
    sh.history_written.store(frame, std::memory_order_release);
  }
  beat_position_ = position;
  history_frames_ = frame;
}

// Transforms the latest kFftSize samples, updates the smoothed and peak spectra, flux and bands,
// then publishes. push_segment calls it only once the ring has filled with real input.
void AnalysisEngine::analysis_hop() noexcept {
  AnalysisShared& sh = *shared_;
  const float a = settings_.smoothing_ms > 0.0f
                      ? std::exp(-static_cast<float>(kHop) / (settings_.smoothing_ms * 0.001f * sample_rate_))
                      : 0.0f;
  // |2X[k]|^2 / 4 times g / (window power x 4096), g = 1 at bins 0 and 2048, else 2.
  const float edge = 0.25f / (window_power_ * static_cast<float>(kFftSize));
  // Inner bins count double because each also stands for its mirror at negative frequency. The
  // bins then add up to the mean square of the signal: a sine of amplitude 1 centred on a bin
  // gives about 1/3 there and 1/12 on each side, 0.5 in all.
  const float middle = 2.0f * edge;
  const bool hold = (features_ & kFourColumns) != 0;
  // Two real columns per complex transform: z = x + i y, X[k] = (Z[k] + conj Z[N-k]) / 2,
  // Y[k] = (Z[k] - conj Z[N-k]) / 2i.
  for (std::size_t c = 0; c < columns_; c += 2) {
    const float* x = rings_.data() + c * kFftSize;
    const float* y = x + kFftSize;
    // Oldest sample first: the ring from the write position to its end, then its start. The
    // buffer as interleaved floats (std::complex<float> is laid out as float[2]).
    const std::size_t tail = kFftSize - ring_position_;
    float* buffer = reinterpret_cast<float*>(fft_buffer_.data());
    const float* w = window_.data();
    for (std::size_t j = 0; j < tail; ++j) {
      buffer[2 * j] = x[ring_position_ + j] * w[j];
      buffer[2 * j + 1] = y[ring_position_ + j] * w[j];
    }
    for (std::size_t j = tail; j < kFftSize; ++j) {
      buffer[2 * j] = x[j - tail] * w[j];
      buffer[2 * j + 1] = y[j - tail] * w[j];
    }
    plan_->forward(fft_buffer_, fft_buffer_);
    // The transform split into real and imaginary parts, so that the pass over the bins reads
    // plain runs (the mirror bins backwards) and vectorizes.
    const float* z = reinterpret_cast<const float*>(fft_buffer_.data());
    float* re = split_.data();
    float* im = re + kFftSize;
    for (std::size_t j = 0; j < kFftSize; ++j) {
      re[j] = z[2 * j];
      im[j] = z[2 * j + 1];
    }
    float* px = power_.data() + c * kBins;
    float* py = px + kBins;
    // Bin k pairs with bin N - k (bin 0 with itself).
    const auto bin = [&](std::size_t k, std::size_t mirror, float g) {
      const float ar = re[k], ai = im[k], br = re[mirror], bi = im[mirror];
      const float xr = ar + br, xi = ai - bi;  // 2 X[k]
      const float yr = ar - br, yi = ai + bi;  // 2i Y[k]
      // The sums are left undivided: the 0.25 inside g removes the squared factor 2, and the
      // factor i does not change a magnitude.
      px[k] = (xr * xr + xi * xi) * g;
      py[k] = (yr * yr + yi * yi) * g;
    };
    bin(0, 0, edge);
    for (std::size_t k = 1; k < kBins - 1; ++k) bin(k, kFftSize - k, middle);
    bin(kBins - 1, kFftSize - (kBins - 1), edge);
  }
  // The same steps for every bin of every column, as one flat run the compiler vectorizes.
  {
    const std::size_t count = kBins * columns_;
    const float* pw = power_.data();
    float* sm = smoothed_.data();
    if (hold) {
      float* pk = peak_.data();
      for (std::size_t i = 0; i < count; ++i) {
        // The power moves towards the new value by the share 1 - a, and with a at 0 it follows at
        // once. The peak is taken from the smoothed value, so a single loud hop raises it only as
        // far as the smoothing lets through, and it falls again only on reset.
        const float v = flush_subnormal((sm[i] - pw[i]) * a + pw[i]);
        sm[i] = v;
        pk[i] = max_ignoring_nan(pk[i], v);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) sm[i] = flush_subnormal((sm[i] - pw[i]) * a + pw[i]);
    }
  }
  // The mean of the left and right power, for the flux and the bands.
  const float* mean = mean_.data();
  if (features_ & (kFlux | kBands)) {
    const float* pl = power_.data();
    const float* pr = pl + kBins;
    float* m = mean_.data();
    for (std::size_t k = 0; k < kBins; ++k) m[k] = (pl[k] + pr[k]) / 2.0f;
  }
  if (features_ & kFlux) {
    float rise = 0.0f, total = 0.0f;
    float* previous = previous_mean_.data();
    for (std::size_t k = 0; k < kBins; ++k) {
      // Flux is the share of the current power that is new since the last hop; falling bins add
      // nothing. From bins (1, 1) to (3, 0) the rise is 2 and the total 3, so the flux is 0.67.
      // After a reset the previous spectrum is zero, and the first hop with sound gives 1.
      rise += std::max(mean[k] - previous[k], 0.0f);
      total += mean[k];
    }
    std::copy(mean, mean + kBins, previous);
    flux_ = total > 1e-14f ? std::clamp(rise / total, 0.0f, 1.0f) : 0.0f;
    flux_peak_ = max_ignoring_nan(flux_peak_, flux_);
    const std::uint64_t cooldown =
        core::saturating_cast<std::uint64_t>(std::round(settings_.cooldown_ms * 0.001f * sample_rate_));
    const float threshold = kind_ == 13 ? settings_.flux_threshold : settings_.threshold;
    // The first onset skips the cooldown test, since last_onset_frame_ is still 0 and would stand
    // for no real onset. A cooldown of 50 ms at 48000 Hz is 2400 frames, and the floor on the
    // total keeps near-silence from triggering.
    if (flux_ >= threshold && total > 1e-10f && (onset_count_ == 0 || frames_total_ - last_onset_frame_ >= cooldown)) {
      onset_count_ += 1;
      last_onset_frame_ = frames_total_;
      onset_flag_ = true;
    }
  }
  // Freezing stops only the publishing; smoothing, peaks, flux and onsets above carry on, so the
  // spectrum is current when the freeze ends.
  if (settings_.freeze) return;
  // Published bin-major, as the record holds it; kept column by column here.
  const float* source = hold && settings_.peak_hold ? peak_.data() : smoothed_.data();
  // This and the matching increment after the stores bracket the update: a reader that finds the
  // count changed, or caught between the two, knows its copy may mix two hops.
  sh.spectrum_sequence.fetch_add(1, std::memory_order_seq_cst);
  std::atomic<float>* spectrum = &sh.spectrum[0];
  const std::size_t columns = columns_;
  if (columns == kCols) {
    for (std::size_t k = 0; k < kBins; ++k) {
      spectrum[k * kCols].store(source[k], std::memory_order_release);
      spectrum[k * kCols + 1].store(source[kBins + k], std::memory_order_release);
      spectrum[k * kCols + 2].store(source[2 * kBins + k], std::memory_order_release);
      spectrum[k * kCols + 3].store(source[3 * kBins + k], std::memory_order_release);
    }
  } else {
    for (std::size_t k = 0; k < kBins; ++k) {
      spectrum[k * kCols].store(source[k], std::memory_order_release);
      spectrum[k * kCols + 1].store(source[kBins + k], std::memory_order_release);
    }
  }
  sh.spectrum_sequence.fetch_add(1, std::memory_order_seq_cst);
  if (features_ & kBands) {
    // The band index never falls with k: each band's bins are one run, summed in a register
    // in the same order as bin by bin.
    std::array<float, AnalysisShared::kBandCount> sums{};
    // Starts at bin 1, which keeps the constant offset of the signal out of band 0. Low bands can
    // be narrower than the bin spacing: at 48000 Hz and 4096 points, bins 1, 2 and 3 fall in bands
    // 0, 2 and 7, and the bands between them stay 0.
    std::uint16_t band = band_index_[1];
    float run = 0.0f;
    for (std::size_t k = 1; k < kBins; ++k) {
      const std::uint16_t b = band_index_[k];
      if (b != band) {
        if (band < AnalysisShared::kBandCount) sums[band] += run;
        band = b;
        run = 0.0f;
      }
      run += mean[k];
    }
    if (band < AnalysisShared::kBandCount) sums[band] += run;
    const std::uint64_t written = sh.bands_written.load(std::memory_order_relaxed);
    const std::size_t base = (written & (AnalysisShared::kBandFrames - 1)) * AnalysisShared::kBandCount;
    for (std::size_t b = 0; b < sums.size(); ++b) sh.band_history[base + b].store(sums[b], std::memory_order_relaxed);
    // The release store makes the sums visible together with the new count, which is why the sums
    // themselves can be stored relaxed.
    sh.bands_written.store(written + 1, std::memory_order_release);
  }
}

// Publishes one statistics window and starts the next. Freezing holds back the summary and its
// ring entry, but the window is still cleared, so frozen audio does not leak into the first one
// afterwards.
void AnalysisEngine::close_window() noexcept {
  AnalysisShared& sh = *shared_;
  if (!settings_.freeze) {
    const double root = std::sqrt(sum_left_sq_ * sum_right_sq_);
    // Silence in either channel leaves the correlation undefined, which is reported as NaN. The
    // clamp absorbs rounding that could push the ratio just past 1; a right channel that is the
    // inverted left gives -1.
    const float correlation = root <= 1e-20 ? kNaN : static_cast<float>(std::clamp(sum_cross_ / root, -1.0, 1.0));
    const double both = sum_left_sq_ + sum_right_sq_;
    // Runs from -1 for left only to 1 for right only: energies of 1 and 3 give (3 - 1) / 4 = 0.5.
    // NaN stands for silence in both.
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
    // The position is the frame count at the window's end. It is stored before stats_written goes
    // up, so a reader that acquires the count finds the slot and its position complete.
    sh.stats_positions[slot].store(frames_total_, std::memory_order_relaxed);
    sh.stats_written.store(written + 1, std::memory_order_release);
  }
  // These are running totals since the last reset, not per-window values, so they are overwritten
  // rather than added, and they go out even while frozen.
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

// Clears the signal state and the shared record but keeps settings, coefficients, tempo and window
// length. Zeroing frames_total_ also holds back the next hop until the ring has filled again.
// mean_ and split_ need no clearing, as each hop rewrites them before reading.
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
