/*
 * Turns the pitch estimate of one sample into the ratios and gains applied to that sample. A
 * voiced call of update picks the nearest allowed note, keeps or replaces the latched target,
 * smooths the pull toward it and stores the result in ratio_; unvoiced calls replay that ratio,
 * then fade it out. The ages, the glide, the smoothing and the oscillator move one step per call,
 * so update has to run once per sample, through gaps as well. Exponentials and logarithms that
 * depend on slowly changing values are kept beside the input they came from.
 */
#include "brim_tune/src/dsp/engine/correction_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "brim_tune/src/dsp/engine/tune_math.h"

namespace brimholt::tune {

namespace {

// Stops at the maximum, since a counter wrapping to 0 would make a long note look new.
std::uint64_t increment(std::uint64_t v) noexcept { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

// Linear between two notes: from 60 to 62 at pos 1 of 4 gives 60.5. A length of 0 gives the end
// note at once and never divides.
float glide_point(float from, float to, std::uint64_t pos, std::uint64_t len) noexcept {
  if (len > 0 && pos < len) return from + (to - from) * static_cast<float>(pos) / static_cast<float>(len);
  return to;
}

}  // namespace

// Release and fade lengths are divisors in update, hence their floor of 1. At 48 kHz the three
// come to 960, 9600 and 2400 samples.
CorrectionState::CorrectionState(float sample_rate_hz) noexcept
    : sample_rate_(sample_rate_hz),
      release_n_(std::max<std::uint64_t>(round_to_samples(0.02f * sample_rate_hz), 1)),
      humanize_n_(round_to_samples(0.2f * sample_rate_hz)),
      fade_n_(std::max<std::uint64_t>(round_to_samples(0.05f * sample_rate_hz), 1)) {}

// Each kept ratio moves together with the setting it was computed from, or the next update would
// match the setting and use a wrong ratio. The settings in cached_ return to NaN, which makes that
// update call refresh_cache.
void CorrectionState::reset() noexcept {
  CorrectionState fresh(sample_rate_);
  fresh.cached_transpose_ = cached_transpose_;
  fresh.transpose_ratio_ = transpose_ratio_;
  fresh.cached_formant_ = cached_formant_;
  fresh.formant_ratio_ = formant_ratio_;
  *this = fresh;
}

void CorrectionState::refresh_cache(const CorrectionInput& in) noexcept {
  Cached& c = cached_;
  c.hold_ms = in.hold;
  c.hold_n = round_to_samples(in.hold * 0.001f * sample_rate_);
  c.vibrato_delay_ms = in.vibrato_delay;
  c.vibrato_delay_n = round_to_samples(in.vibrato_delay * 0.001f * sample_rate_);
  c.retune_speed = in.retune_speed;
  // Speed 45 gives 0.55 squared times 400, or 121 ms; 100 gives 0, an immediate pull, and 0 gives
  // 400 ms.
  const float speed = 1.0f - clamp_low_nan(in.retune_speed, 0.0f, 100.0f) / 100.0f;
  c.tau = speed * speed * 400.0f;
  c.vibrato_rate = in.vibrato_rate;
  c.lfo_step = clamp_low_nan(in.vibrato_rate, 0.0f, 20.0f) / sample_rate_;
  c.mod_formant_amt = in.mod_formant_amt;
  c.formant_depth = 12.0f * clamp_low_nan(in.mod_formant_amt, 0.0f, 100.0f) / 100.0f;
}

const CorrectionOutput& CorrectionState::update(bool voiced, float hz, const CorrectionInput& in) noexcept {
  const float r = sample_rate_;
  // What follows from settings that rarely change, recomputed only when one of them did.
  if (!(in.hold == cached_.hold_ms) || !(in.vibrato_delay == cached_.vibrato_delay_ms) ||
      !(in.retune_speed == cached_.retune_speed) || !(in.vibrato_rate == cached_.vibrato_rate) ||
      !(in.mod_formant_amt == cached_.mod_formant_amt)) [[unlikely]]
    refresh_cache(in);
  const std::uint64_t hold_n = cached_.hold_n;
  const std::uint64_t release_n = release_n_;

  float tau = cached_.tau;  // ms
  const float amount = clamp_low_nan(in.correction_amount, 0.0f, 100.0f);
  if (amount != cached_amount_) {
    // A new amount rescales the ratio at once, also while a note is held.
    cached_amount_ = amount;
    // The voiced branch's formula in one step: an offset of 0.5 at 50 % gives 2^(25/1200). A gap
    // reuses ratio_ without computing it, so the change has to land here.
    ratio_ = std::exp2(offset_ * amount / 1200.0f);
  }

  CorrectionOutput& out = output_;
  float correction = 1.0f;
  bool note_active = false;
  if (voiced && hz > 0.0f) {
    NoteMask mask = in.mask;
    if (in.chromatic) mask.fill(true);
    // Nearest allowed note, searched again only when the pitch or the mask changed.
    if (!(hz == last_hz_ && same_notes(mask, cached_mask_))) {
      const float note = 12.0f * std::log2(std::fmax(hz, 1.0f) / 440.0f) + 69.0f;
      input_note_ = note;
      cached_mask_ = mask;
      found_ = false;
      if (std::any_of(mask.begin(), mask.end(), [](bool b) { return b; })) {
        // An octave to either side holds every pitch class before the clipping to notes 0 to 127.
        // A pitch more than an octave outside that range leaves no note to scan and counts as not
        // found.
        const auto lo = static_cast<std::int32_t>(std::max(std::floor(note) - 12.0f, 0.0f));
        const auto hi = static_cast<std::int32_t>(std::min(std::ceil(note) + 12.0f, 127.0f));
        float best = std::numeric_limits<float>::max();
        for (std::int32_t n = lo; n <= hi; ++n) {
          const float distance = std::fabs(static_cast<float>(n) - note);
          // The small margin keeps the first of two equal distances, so 60.5 goes to 60, not 61.
          if (mask[static_cast<std::size_t>(n % 12)] && distance < best - 0.00001f) {
            best = distance;
            found_ = true;
            nearest_ = n;
          }
        }
      }
    }
    const float m = input_note_;
    // A pitch returning within the hold time continues the note; one returning later, even during
    // the release, starts a new one. gap_ must be read here before it is cleared.
    const bool onset = gap_ > hold_n || !active_;
    active_ = true;
    gap_ = 0;
    note_age_ = onset ? 1 : increment(note_age_);
    last_hz_ = hz;
    note_active = true;

    // With no allowed note the pitch passes unchanged and the reported target follows the input.
    if (!found_) {
      has_target_ = false;
      target_age_ = 0;
      smoothed_ = 0.0f;
      output_note_ = m;
      glide_note_ = m;
      ratio_ = 1.0f;
      offset_ = 0.0f;
    } else {
      // A latched target stays until another allowed note is more than 0.2 semitones closer.
      std::int32_t n = nearest_;
      // With 60 latched and 61 nearest, 60.55 stays on 60 (0.45 + 0.2 > 0.55) but 60.65 moves to
      // 61 (0.35 + 0.2 < 0.65). A target whose pitch class left the mask is dropped at once.
      if (!onset && has_target_ && target_ != n && mask[static_cast<std::size_t>(target_ % 12)] &&
          std::fabs(m - static_cast<float>(n)) + 0.2f > std::fabs(m - static_cast<float>(target_)))
        n = target_;
      if (!onset && has_target_ && target_ == n) {
        target_age_ = increment(target_age_);
      } else {
        // A new note starts on its target, while a change within a note starts where the running
        // glide stands, so the path does not jump. The old glide fields must be read before the
        // next lines replace them.
        const float start = onset ? static_cast<float>(n) : glide_point(glide_from_, glide_to_, glide_pos_, glide_len_);
        glide_from_ = start;
        glide_to_ = static_cast<float>(n);
        glide_pos_ = 0;
        glide_len_ = round_to_samples(clamp_low_nan(in.note_transition, 0.0f, 2000.0f) * 0.001f * r);
        has_target_ = true;
        target_ = n;
        target_age_ = 1;
      }
      // Only a target held for 200 ms is loosened: humanize 28 multiplies by 1.84, so 121 ms
      // becomes about 223 ms.
      if (target_age_ >= humanize_n_) tau *= 1.0f + 3.0f * clamp_low_nan(in.humanize, 0.0f, 100.0f) / 100.0f;

      const auto t = static_cast<float>(target_);
      const float diff = m - t;
      const float flex = clamp_low_nan(in.flex_tune, 0.0f, 100.0f) / 100.0f * 0.5f;
      // The deviation, limited to plus or minus flex, is left in place. With flex 0.175 (setting
      // 35), a pitch 0.3 sharp is pulled down by 0.125 and one 0.1 sharp is not moved.
      const float keep = diff > 0.0f ? (diff < flex ? diff : flex) : diff < 0.0f ? (-diff < flex ? diff : -flex) : 0.0f;
      if (onset) smoothed_ = 0.0f;
      const float desired = keep - diff;
      if (tau != cached_tau_) {
        cached_tau_ = tau;
        const float steps = 0.001f * tau * r;
        // The floor of one step limits the coefficient to about 0.63, unless tau is practically 0
        // and the pull completes in one sample.
        coefficient_ = tau <= 0.0001f ? 1.0f : 1.0f - std::exp(-1.0f / (steps > 1.0f ? steps : 1.0f));
      }
      smoothed_ += (desired - smoothed_) * coefficient_;

      glide_pos_ = increment(glide_pos_);
      glide_note_ = glide_point(glide_from_, glide_to_, glide_pos_, glide_len_);
      // smoothed_ aims at the final target, so the distance the glide still has to go is added
      // separately.
      offset_ = smoothed_ + glide_note_ - t;
      const float applied = amount * offset_ * 0.01f;
      output_note_ = m + applied;
      ratio_ = std::exp2(applied / 12.0f);
      correction = ratio_;
    }
  } else if (active_) {
    // Bridge the gap: hold the ratio, then release it to 1 over 20 ms, then end the note.
    gap_ = increment(gap_);
    // Inside the hold the note still counts as active, so vibrato goes on, but note_age_ stands
    // still and its fade-in pauses.
    if (gap_ <= hold_n) {
      correction = ratio_;
      note_active = true;
    } else if (gap_ <= hold_n + release_n) {
      correction = ratio_ + (1.0f - ratio_) * static_cast<float>(gap_ - hold_n) / static_cast<float>(release_n);
    } else {
      // Clearing active_ makes the next voiced sample an onset. last_hz_ and glide_note_ are kept
      // and still reach the output.
      active_ = false;
      has_target_ = false;
      target_age_ = 0;
      note_age_ = 0;
      ratio_ = 1.0f;
      offset_ = 0.0f;
    }
  }

  // The oscillator runs always; it is read only when something uses it.
  const bool lfo_used =
      in.mod_amplitude > 0.0f || in.mod_formant_amt > 0.0f || (in.mod_pitch_amt > 0.0f && in.vibrato_depth > 0.0f);
  const float lfo = lfo_used ? sin_cycle(lfo_phase_) : 0.0f;
  lfo_phase_ += cached_.lfo_step;
  if (lfo_phase_ >= 1.0f) lfo_phase_ -= std::floor(lfo_phase_);
  if (lfo_phase_ >= 1.0f) lfo_phase_ = 0.0f;

  // Vibrato waits for the note, its delay and a 50 ms fade-in.
  float fade = 0.0f;
  const std::uint64_t vibrato_delay_n = cached_.vibrato_delay_n;
  if (note_active && note_age_ > vibrato_delay_n) {
    // At 48 kHz a delay of 120 ms is 5760 samples, so the fade starts at age 5761 and is complete
    // at age 8160.
    fade = static_cast<float>(note_age_ - vibrato_delay_n) / static_cast<float>(fade_n_);
    if (fade > 1.0f) fade = 1.0f;
  }
  // In semitones: depth 0.35 and amount 18 swing by 0.063 either way.
  const float vibrato =
      fade * clamp_low_nan(in.vibrato_depth, 0.0f, 1.0f) * clamp_low_nan(in.mod_pitch_amt, 0.0f, 100.0f) / 100.0f * lfo;
  const float vibrato_ratio = vibrato == 0.0f ? 1.0f : std::exp2(vibrato / 12.0f);

  if (in.transpose != cached_transpose_) {
    cached_transpose_ = in.transpose;
    transpose_ratio_ = std::exp2(static_cast<float>(std::clamp(in.transpose, -12, 12)) / 12.0f);
  }

  const float shift = clamp_low_nan(in.formant, -100.0f, 100.0f) * 0.12f;
  if (shift != cached_formant_) {
    cached_formant_ = shift;
    formant_ratio_ = std::exp2(shift / 12.0f);
  }
  const float formant_mod = cached_.formant_depth * lfo;

  out.shift_ratio = std::clamp(vibrato_ratio * transpose_ratio_ * correction, 0.25f, 4.0f);
  out.correction_ratio = correction;
  // The oscillator only lowers the gain: amount 8 swings between 1 and 0.92.
  out.amplitude_gain = 1.0f - (lfo + 1.0f) * clamp_low_nan(in.mod_amplitude, 0.0f, 100.0f) / 200.0f;
  // The limit applies to the sum, so modulation on top of an extreme setting still stays within
  // ratios 0.5 to 2.
  out.formant_ratio =
      formant_mod == 0.0f ? formant_ratio_ : std::exp2(std::clamp(shift + formant_mod, -12.0f, 12.0f) / 12.0f);
  out.target_note = glide_note_;
  out.output_note = output_note_;
  out.output_hz = last_hz_ > 0.0f ? out.shift_ratio * last_hz_ : 0.0f;
  out.time_constant_ms = tau;
  out.vibrato = vibrato;
  out.note_active = note_active;
  return out;
}

}  // namespace brimholt::tune
