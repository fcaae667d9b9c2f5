/*
 * Corrects the pitch of a stereo stream one frame per tick, with a latency fixed at construction.
 * The detector hears the input at once; its estimates wait in one ring while the audio waits in
 * another, and the lookahead setting decides which estimate meets which audio. The chosen estimate
 * and the effective note mask go through correction_, whose ratios drive the shifters and then the
 * formant processors, and the wet result is blended with an equally late dry signal. Beside this
 * path, fresh estimates fill a histogram that settles the key and scale shared through
 * scale_result_.
 */
#include "brim_tune/src/dsp/engine/tune_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "brim_tune/src/dsp/engine/tune_math.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::tune {

namespace {

constexpr float kLowestRate = 8000.0f;
// Sets the fixed input delay, 4800 samples at 48 kHz, whatever lookahead is chosen.
constexpr float kLongestLookaheadMs = 100.0f;
// Voiced time, not elapsed time: about 220,800 voiced samples at 48 kHz before a scale is chosen.
constexpr float kScaleAnalysisSeconds = 4.6f;

// A NaN rate also becomes the lowest rate, because fmax returns the operand that is a number.
float rate_of(float sample_rate_hz) noexcept { return std::fmax(sample_rate_hz, kLowestRate); }

}  // namespace

// The initialisers build on each other, rate first, then delays, then rings, so the members have
// to be declared in a matching order. The history ring covers the longest delay plus the current
// frame, rounded up to a power of two so that a mask can wrap its index; 7000 entries would become
// 8192. Both shared objects must exist: display_ is written right here and scale_result_ is read
// in every tick.
TuneEngine::TuneEngine(float sample_rate_hz, std::shared_ptr<TuneDisplay> display,
                       std::shared_ptr<ScaleResult> scale_result)
    : sample_rate_(rate_of(sample_rate_hz)),
      input_delay_samples_(round_to_samples(kLongestLookaheadMs * 0.001f * sample_rate_)),
      shift_latency_(GrainShifter::sizes_at(sample_rate_).half_span),
      formant_latency_(FormantProcessor::block_size_at(sample_rate_)),
      total_latency_(input_delay_samples_ + shift_latency_ + formant_latency_),
      analysis_target_(core::saturating_cast<std::uint64_t>(std::ceil(kScaleAnalysisSeconds * sample_rate_))),
      detector_(sample_rate_),
      shifters_{GrainShifter(GrainShifter::sizes_at(sample_rate_)), GrainShifter(GrainShifter::sizes_at(sample_rate_))},
      formants_{FormantProcessor(sample_rate_), FormantProcessor(sample_rate_)},
      history_(std::bit_ceil(total_latency_ + 1)),
      history_mask_(history_.size() - 1),
      slew_(sample_rate_, 0),
      estimates_(input_delay_samples_ + 1),
      correction_(sample_rate_),
      scale_result_(std::move(scale_result)),
      display_(std::move(display)) {
  const auto r = static_cast<double>(sample_rate_);
  // Written once, because the lookahead moves only the choice of estimate and never the audio.
  display_->latency_samples.store(core::saturating_cast<std::uint32_t>(static_cast<double>(total_latency_)),
                                  std::memory_order_relaxed);
  display_->latency_ms.store(static_cast<float>(static_cast<double>(total_latency_) * 1000.0 / r),
                             std::memory_order_relaxed);
  const auto analysis = static_cast<double>(detector_.window() + detector_.hop() + 63);
  display_->analysis_ms.store(static_cast<float>(analysis * 1000.0 / r), std::memory_order_relaxed);
}

// Empties both rings so that old pitches cannot steer new audio. The shared scale result and the
// values cached for lookahead and output gain stay, while clearing mask_cached_ makes the next
// tick rebuild the mask.
void TuneEngine::reset() noexcept {
  detector_.reset();
  for (GrainShifter& s : shifters_) s.reset();
  FormantProcessor::reset_pair(formants_);
  std::fill(history_.begin(), history_.end(), core::StereoFrame{});
  history_pos_ = 0;
  slew_.reset();
  std::fill(estimates_.begin(), estimates_.end(), PitchEstimate{});
  estimate_pos_ = 0;
  last_estimate_ = {};
  used_estimate_ = {};
  correction_.reset();
  histogram_.fill(0.0f);
  voiced_samples_ = 0;
  analysis_on_ = false;
  mask_cached_ = false;
  TuneDisplay& d = *display_;
  d.input_hz.store(0.0f, std::memory_order_relaxed);
  d.target_note.store(0.0f, std::memory_order_relaxed);
  d.predicted_hz.store(0.0f, std::memory_order_relaxed);
  d.periodicity.store(0.0f, std::memory_order_relaxed);
  d.engaged.store(false, std::memory_order_relaxed);
  d.tracker_left.store(true, std::memory_order_relaxed);
  d.history.clear();
}

// The shared cell is loaded once and that value serves both the comparison and the rebuild,
// because another thread may store in between. A change is reported once, so the caller must copy
// the new mask then.
bool TuneEngine::effective_mask_changed(const TuneSettings& s) noexcept {
  const std::int32_t detected_value = scale_result_->load();
  const MaskInputs& c = mask_inputs_;
  if (mask_cached_ && detected_value == c.detected && same_notes(s.notes, c.notes) && s.key == c.key &&
      s.scale == c.scale && s.chromatic == c.chromatic && s.use_scale == c.use_scale &&
      s.scale_detect == c.scale_detect) [[likely]]
    return false;
  recompute_mask(s, detected_value);
  return true;
}

void TuneEngine::refresh_mask(const TuneSettings& s) noexcept {
  if (effective_mask_changed(s)) {
    correction_input_.mask = effective_.mask;
    correction_input_.chromatic = effective_.chromatic;
  }
}

// Goes through refresh_mask, since calling effective_mask_changed alone would use up the change
// and leave correction_input_ with the old mask.
EffectiveMask TuneEngine::effective_mask(const TuneSettings& s) noexcept {
  refresh_mask(s);
  return effective_;
}

// A mask built from a scale comes with chromatic false, since CorrectionState::update would
// otherwise allow all twelve notes.
void TuneEngine::recompute_mask(const TuneSettings& s, std::int32_t detected_value) noexcept {
  mask_cached_ = true;
  mask_inputs_ = {s.notes, s.key, s.scale, detected_value, s.chromatic, s.use_scale, s.scale_detect};
  const std::optional<KeyScale> detected = ScaleResult::decode(detected_value);
  if (detected && s.scale_detect) {
    // A usable detected scale overrides the key and scale parameters and chromatic mode.
    effective_ = {false, scale_mask(detected->key, detected->scale)};
  } else if (s.use_scale && !s.chromatic) {
    effective_ = {false, scale_mask(s.key, s.scale)};
  } else {
    effective_ = {s.chromatic, s.notes};
  }
}

// Runs once per fresh estimate. It collects only while the shared cell is empty, and pauses as
// soon as a value is stored there, by this engine or by another writer.
void TuneEngine::analyze_scale(bool scale_detect, const PitchEstimate& estimate) noexcept {
  // Only the step from on to off clears the cell, so a value stored while detection stays off
  // survives.
  if (!scale_detect) {
    // Turning detection off forgets the result and everything collected.
    if (analysis_on_) scale_result_->clear();
    analysis_on_ = false;
    histogram_.fill(0.0f);
    voiced_samples_ = 0;
    return;
  }
  analysis_on_ = true;
  if (scale_result_->load() != ScaleResult::kNone || !estimate.voiced() || !(estimate.hz > 0.0f)) return;

  // Each estimate stands for one hop of sound. The sum stops at the maximum rather than wrapping
  // back below the target.
  const std::uint64_t hop = detector_.hop();
  voiced_samples_ = voiced_samples_ > std::numeric_limits<std::uint64_t>::max() - hop
                        ? std::numeric_limits<std::uint64_t>::max()
                        : voiced_samples_ + hop;
  // A note sung on pitch counts fully, a quarter tone off half.
  const float m = 12.0f * std::log2(std::fmax(estimate.hz, 1.0f) / 440.0f) + 69.0f;
  const float n = std::round(m);
  // The remainder of a negative note is negative or zero in C++, so 12 is added first: note -1
  // gives class 11 instead of an index out of range.
  const auto pc = static_cast<std::size_t>(((static_cast<std::int64_t>(n) % 12) + 12) % 12);
  histogram_[pc] += std::fmax(0.0f, 1.0f - std::fabs(m - n)) * static_cast<float>(hop);
  if (voiced_samples_ < analysis_target_) return;

  // Each candidate gains the weight inside its mask and loses the weight outside. Relative scales
  // have equal masks and so equal scores, and the strict comparison keeps the lower key: C major
  // (key 0) wins over A minor (key 9), but F sharp minor (key 6) wins over A major (key 9).
  float best_score = -1.0f;
  KeyScale best{0, 0};
  for (std::int32_t key = 0; key < 12; ++key) {
    for (std::int32_t scale = 0; scale < kScaleCount; ++scale) {
      const NoteMask mask = scale_mask(key, scale);
      float score = 0.0f;
      for (std::size_t c = 0; c < 12; ++c) score += mask[c] ? histogram_[c] : -histogram_[c];
      if (score > best_score) {
        best_score = score;
        best = {key, scale};
      }
    }
  }
  scale_result_->store(ScaleResult::encode(best));
}

// Bypass takes no short cut: every stage still runs and only the final mix differs, so the rings
// and the latency stay continuous when it is switched.
core::StereoFrame TuneEngine::tick(core::StereoFrame input, const TuneSettings& s) noexcept {
  const core::StereoFrame in{core::finite_or_zero(input.left), core::finite_or_zero(input.right)};
  TuneDisplay& display = *display_;

  // The detector sees the undelayed input.
  const PitchEstimate fresh = detector_.push(in.left, in.right);
  // None marks a sample without a new estimate; last_estimate_ is then written to the ring again,
  // so each audio sample has an entry.
  if (fresh.state != VoiceState::None) {
    last_estimate_ = fresh;
    analyze_scale(s.scale_detect, fresh);
    display.periodicity.store(detector_.confidence(), std::memory_order_relaxed);
    display.tracker_left.store(detector_.track_left(), std::memory_order_relaxed);
  }

  // Lookahead: the estimate made a' samples after the audio now being corrected entered.
  const std::uint64_t o = input_delay_samples_;
  const std::uint64_t slots = o + 1;
  estimates_[estimate_pos_] = last_estimate_;
  if (!(s.lookahead == lookahead_ms_)) {
    lookahead_ms_ = s.lookahead;
    lookahead_samples_ =
        std::min(round_to_samples(clamp_low_nan(s.lookahead, 0.0f, 100.0f) * 0.001f * sample_rate_), o);
  }
  const std::uint64_t ahead = lookahead_samples_;
  // The slot after the write position is the oldest, o samples back, and belongs to the delayed
  // audio itself. Each sample of lookahead reads one slot newer; at ahead = o it is the slot just
  // written, so the write has to come first. The index is at most 2o + 1, so one subtraction wraps
  // it.
  std::uint64_t read = estimate_pos_ + 1 + ahead;
  if (read >= slots) read -= slots;
  used_estimate_ = estimates_[read];
  estimate_pos_ = estimate_pos_ + 1 == slots ? 0 : estimate_pos_ + 1;

  // The correction's inputs: the mask is copied only when it was recomputed.
  refresh_mask(s);
  CorrectionInput& ci = correction_input_;
  ci.retune_speed = s.retune_speed;
  ci.note_transition = s.note_transition;
  ci.correction_amount = s.correction_amount;
  ci.flex_tune = s.flex_tune;
  ci.humanize = s.humanize;
  ci.hold = s.hold;
  ci.transpose = s.transpose;
  ci.formant = s.formant;
  ci.vibrato_depth = s.vibrato_depth;
  ci.vibrato_rate = s.vibrato_rate;
  ci.vibrato_delay = s.vibrato_delay;
  ci.mod_pitch_amt = s.mod_pitch_amt;
  ci.mod_amplitude = s.mod_amplitude;
  ci.mod_formant_amt = s.mod_formant_amt;
  const bool voiced = used_estimate_.voiced() && used_estimate_.hz > 0.0f;
  const CorrectionOutput& c = correction_.update(voiced, used_estimate_.hz, ci);

  if (voiced) {
    display.input_hz.store(used_estimate_.hz, std::memory_order_relaxed);
    display.target_note.store(c.target_note, std::memory_order_relaxed);
    display.predicted_hz.store(c.output_hz, std::memory_order_relaxed);
    display.engaged.store(true, std::memory_order_relaxed);
  } else {
    // A held note keeps its target and predicted pitch on display without an input pitch. Once the
    // hold ends the display reports no note, though the ratio is still releasing, and target_note
    // keeps its last value.
    display.input_hz.store(0.0f, std::memory_order_relaxed);
    if (c.note_active) {
      display.target_note.store(c.target_note, std::memory_order_relaxed);
      display.predicted_hz.store(c.output_hz, std::memory_order_relaxed);
      display.engaged.store(true, std::memory_order_relaxed);
    } else {
      display.predicted_hz.store(0.0f, std::memory_order_relaxed);
      display.engaged.store(false, std::memory_order_relaxed);
    }
  }

  // The corrected path: delayed input, shifted, aligned dry beside it for the envelopes.
  const std::uint64_t pos = history_pos_;
  history_[pos] = in;
  // The three taps match three points of the path: shifter input, shifter output and final output.
  // A change to a stage's latency must reach these offsets too, or wet and dry drift apart. An
  // index below zero wraps correctly through unsigned arithmetic and the mask: in a ring of 8192,
  // position 10 minus 4800 lands on 3402.
  const core::StereoFrame delayed = history_[(pos - o) & history_mask_];
  const core::StereoFrame aligned = history_[(pos - o - shift_latency_) & history_mask_];
  const core::StereoFrame dry = history_[(pos - total_latency_) & history_mask_];
  history_pos_ = (pos + 1) & history_mask_;
  float shifted_left = delayed.left;
  float shifted_right = delayed.right;
  GrainShifter::process_pair(shifters_[0], shifters_[1], shifted_left, shifted_right, c.shift_ratio);
  // Ratios within 0.0001 of 1 count as neutral. A pitch shift alone also activates the formant
  // stage, even when formant_ratio is 1.
  const bool active = std::fabs(c.shift_ratio - 1.0f) > 0.0001f || std::fabs(c.formant_ratio - 1.0f) > 0.0001f;
  const float wet_left = formants_[0].process_sample(shifted_left, aligned.left, c.formant_ratio, active);
  const float wet_right = formants_[1].process_sample(shifted_right, aligned.right, c.formant_ratio, active);

  if (!(s.output == output_db_)) {
    output_db_ = s.output;
    output_gain_ = std::pow(10.0f, clamp_low_nan(s.output, -24.0f, 24.0f) / 20.0f);
  }
  // Advances one step per frame, and both channels share the result, so it must not be called
  // again for the right one.
  const core::CrossfadeMix mix = slew_.advance_mix(s.bypass, s.delta);
  const float w = clamp_low_nan(s.mix * 0.01f, 0.0f, 1.0f);
  const float amp = c.amplitude_gain;
  // The amplitude modulation touches only the wet part, the output gain the whole blend; mix 25
  // takes a quarter wet and three quarters dry. The dry sample is also passed on its own, without
  // the gain.
  const float out_left = core::delay_output((wet_left * amp * w + (1.0f - w) * dry.left) * output_gain_, dry.left, mix);
  const float out_right =
      core::delay_output((wet_right * amp * w + (1.0f - w) * dry.right) * output_gain_, dry.right, mix);
  display.history.push(dry.left, dry.right, out_left, out_right);
  return {out_left, out_right};
}

}  // namespace brimholt::tune
