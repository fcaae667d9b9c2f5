// The correction target of the pitch corrector, one step per sample: the nearest allowed
// note with stickiness, glides between target notes, a one-pole pull toward the target whose
// time constant follows Speed and Humanize, the deviation Flex-Tune keeps, the share
// Correction applies, the bridging of detector gaps (hold, then a 20 ms release), and the
// transposition, delayed vibrato, amplitude and formant modulation from one oscillator.
// Pitch is a fractional MIDI note number (69 = 440 Hz), offsets are semitones.
// [audio thread] update and reset: noexcept, no allocation, no locks.
#pragma once

#include <cmath>
#include <cstdint>

#include "brim_tune/src/dsp/engine/scale_model.h"

namespace brimholt::tune {

struct CorrectionInput {
  NoteMask mask{};                   // allowed pitch classes (ignored when chromatic)
  float retune_speed = 45.0f;        // [0, 100]
  float note_transition = 0.0f;      // ms
  float correction_amount = 100.0f;  // [0, 100] %
  float flex_tune = 35.0f;           // [0, 100]
  float humanize = 28.0f;            // [0, 100]
  float hold = 90.0f;                // ms
  std::int32_t transpose = 0;        // semitones, [-12, 12]
  float formant = 0.0f;              // [-100, 100]
  float vibrato_depth = 0.35f;       // [0, 1]
  float vibrato_rate = 5.6f;         // Hz, [0, 20]
  float vibrato_delay = 120.0f;      // ms
  float mod_pitch_amt = 18.0f;       // [0, 100]
  float mod_amplitude = 8.0f;        // [0, 100]
  float mod_formant_amt = 0.0f;      // [0, 100]
  bool chromatic = true;             // every note allowed
};

struct CorrectionOutput {
  float shift_ratio = 1.0f;       // for both grain shifters, [0.25, 4]
  float correction_ratio = 1.0f;  // the pitch correction alone
  float amplitude_gain = 1.0f;    // multiplies the wet path
  float formant_ratio = 1.0f;     // for both formant processors
  float target_note = 60.0f;      // the target path
  float output_note = 60.0f;      // the corrected pitch
  float output_hz = 0.0f;         // expected output frequency, 0 without a voiced pitch yet
  float time_constant_ms = 0.0f;
  float vibrato = 0.0f;  // semitones
  bool note_active = false;
};

class CorrectionState {
 public:
  explicit CorrectionState(float sample_rate_hz) noexcept;

  // One sample: voiced and hz are the estimate chosen for the audio being corrected. The
  // result stays readable through output() until the next update or reset.
  const CorrectionOutput& update(bool voiced, float hz, const CorrectionInput& input) noexcept;
  // Back to the initial values; the transpose and formant ratio caches stay.
  void reset() noexcept;

  // The newest result; the neutral one (ratios 1, notes 60, nothing active) after
  // construction and reset.
  const CorrectionOutput& output() const noexcept { return output_; }
  float coefficient() const noexcept { return coefficient_; }
  float ratio() const noexcept { return ratio_; }
  bool active() const noexcept { return active_; }

 private:
  // Settings that rarely change (as last seen; NaN never matches) and what follows from them.
  struct Cached {
    float hold_ms = NAN;
    std::uint64_t hold_n = 0;
    float vibrato_delay_ms = NAN;
    std::uint64_t vibrato_delay_n = 0;
    float retune_speed = NAN;
    float tau = 0.0f;  // ms, before humanize
    float vibrato_rate = NAN;
    float lfo_step = 0.0f;  // oscillator phase per sample
    float mod_formant_amt = NAN;
    float formant_depth = 0.0f;  // semitones of formant modulation at full oscillator swing
  };
  [[gnu::noinline]] void refresh_cache(const CorrectionInput& in) noexcept;

  bool found_ = false;
  std::int32_t nearest_ = 0;
  bool has_target_ = false;
  std::int32_t target_ = 0;
  std::uint64_t glide_pos_ = 0;
  std::uint64_t glide_len_ = 0;
  std::uint64_t target_age_ = 0;
  std::uint64_t note_age_ = 0;
  std::uint64_t gap_ = 0;
  NoteMask cached_mask_{};
  float sample_rate_;
  float output_note_ = 60.0f;
  float smoothed_ = 0.0f;
  float glide_from_ = 60.0f;
  float glide_to_ = 60.0f;
  float input_note_ = 60.0f;
  float cached_tau_ = -1.0f;
  float coefficient_ = 1.0f;
  float ratio_ = 1.0f;
  float offset_ = 0.0f;
  float cached_amount_ = 100.0f;
  float last_hz_ = 0.0f;
  float glide_note_ = 60.0f;
  float lfo_phase_ = 0.0f;
  std::int32_t cached_transpose_ = 0;
  float transpose_ratio_ = 1.0f;
  float cached_formant_ = 0.0f;
  float formant_ratio_ = 1.0f;
  bool active_ = false;
  CorrectionOutput output_{};

  // Durations in samples, fixed by the rate or cached for the parameter they come from.
  std::uint64_t release_n_;   // 20 ms
  std::uint64_t humanize_n_;  // 200 ms
  std::uint64_t fade_n_;      // 50 ms, at least 1
  Cached cached_{};
};

}  // namespace brimholt::tune
