/*
 * Renders the kick one sample at a time. A trigger rewinds the note and keeps the last output as a
 * tail; the note position then drives both envelopes, and body and clicks are summed, driven and
 * scaled by velocity. The fading tail is added last, and the result is stored for the next
 * retrigger and for the detectors. The position is worked out anew for each sample, so a changed
 * length takes effect within a note.
 */
#include "brimholt_kick/src/dsp/kick_voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "brimholt_effects/src/lib/node_envelope.h"

namespace brimholt::kick {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kFadeSeconds = 0.002f;    // the end fade and the retrigger crossfade
constexpr float kOnsetSeconds = 0.0005f;  // the clicks' onset ramp
constexpr float kMaxFrequencyFraction = 0.45f;
constexpr float kPitchLaneScale = 2000.0f;

}  // namespace

std::uint64_t KickVoice::length_samples(float length_ms, float sample_rate) noexcept {
  const float n = std::round(length_ms * 0.001f * sample_rate);
  if (!(n >= 1.0f)) return 1;  // also NaN
  // A float this large may not fit in 64 bits, and converting it would be undefined.
  if (n >= 1.8e19f) return UINT64_MAX;
  return static_cast<std::uint64_t>(n);
}

void KickVoice::prepare(float sample_rate) noexcept {
  reset();
  sample_rate_ = sample_rate;
  note_ratio_ = 1.0f;
}

void KickVoice::reset() noexcept {
  sample_count_ = 0;
  active_ = false;
  phase_ = 0.0f;
  velocity_ = 0.0f;
  noise_state_ = kNoiseSeed;
  retrigger_fade_ = 0.0f;
  last_output_ = {};
  tail_ = {};
  detectors_ = {};
}

StereoOut KickVoice::render(const KickVoiceParams& p, const KickTrigger& trigger) noexcept {
  const float sr = sample_rate_;
  if (trigger.trigger) {
    // The last output already contains what remains of an older tail, so a retrigger during a
    // crossfade continues from the level actually heard.
    tail_ = last_output_;
    retrigger_fade_ = 1.0f;
    sample_count_ = 0;
    phase_ = 0.0f;
    velocity_ = trigger.velocity;
    note_ratio_ = std::exp2((static_cast<float>(trigger.note) - static_cast<float>(kReferenceNote)) / 12.0f);
    active_ = true;
  }

  const std::uint64_t n = length_samples(p.length, sr);
  const float x = static_cast<float>(sample_count_) / static_cast<float>(n);
  StereoOut out;
  float envelope = 0.0f;
  float frequency = 0.0f;
  if (active_ && x < 1.0f) {
    const effects::NodeValues pitch{p.pitch[0], p.pitch[1], p.pitch[2], p.pitch[3], p.pitch[4]};
    const float f_env = effects::NodeEnvelope::value_at(
        pitch, effects::node_times(p.pitch_time[0], p.pitch_time[1], p.pitch_time[2]), x, true);
    const auto tune_bits = std::bit_cast<std::uint32_t>(p.tune);
    if (!cached_ || tune_bits != tune_bits_) {
      tune_bits_ = tune_bits;
      tune_ratio_ = tune_ratio(p.tune);
    }
    float f = tune_ratio_ * f_env * note_ratio_;
    const float f_max = kMaxFrequencyFraction * sr;
    // The negated test also catches NaN, which would otherwise stay in the phase for the rest of
    // the note.
    if (!(f <= f_max)) f = f_max;  // above the limit or NaN
    const effects::NodeValues amp{p.amp[0], p.amp[1], p.amp[2], p.amp[3], p.amp[4]};
    const float a = effects::NodeEnvelope::value_at(
        amp, effects::node_times(p.amp_time[0], p.amp_time[1], p.amp_time[2]), x, false);
    // This is the number of samples left over the fade's length: at 48000 Hz it falls from 1 over
    // the last 96 samples.
    const float e = std::clamp(static_cast<float>(n) * (1.0f - x) / (kFadeSeconds * sr), 0.0f, 1.0f);

    const float body = std::sin(kTwoPi * phase_) * a * e;
    const float advanced = phase_ + f / sr;
    // Keeping only the fraction preserves the phase's precision through long notes.
    phase_ = advanced - std::trunc(advanced);

    const float t = static_cast<float>(sample_count_) / sr;
    noise_state_ = next_noise_state(noise_state_);
    const float onset = std::min(t / kOnsetSeconds, 1.0f);
    const ClickSum clicks = click_sum(p.clicks, click_terms_.update(p.clicks), t, onset, e, noise_value(noise_state_));

    out.left = body + clicks.left;
    out.right = body + clicks.right;
    if (p.drive > 0.0f) {
      const auto drive_bits = std::bit_cast<std::uint32_t>(p.drive);
      // cached_ may already be true from samples without drive, but drive_bits_ is then still 0,
      // which no positive drive matches.
      if (!cached_ || drive_bits != drive_bits_) {
        drive_bits_ = drive_bits;
        drive_k_ = 1.0f + 8.0f * p.drive;
        drive_norm_ = std::tanh(drive_k_);
      }
      // Dividing by tanh(k) maps a full-scale 1 to 1 at any drive. Velocity comes afterwards, so
      // it does not alter the distortion.
      out.left = std::tanh(drive_k_ * out.left) / drive_norm_;
      out.right = std::tanh(drive_k_ * out.right) / drive_norm_;
    }
    cached_ = true;
    out.left *= velocity_;
    out.right *= velocity_;
    ++sample_count_;
    envelope = a * e;
    frequency = f;
  } else {
    // Once ended, a note stays ended even if a longer length would bring its position below 1
    // again.
    active_ = false;
  }

  // The weight is read before it is lowered. At a retrigger the new body and clicks start at 0, so
  // the first sample equals the old output exactly and no step is heard.
  const float w = retrigger_fade_;
  out.left += tail_.left * w;
  out.right += tail_.right * w;
  retrigger_fade_ = std::max(0.0f, w - 1.0f / (kFadeSeconds * sr));

  last_output_ = out;
  detectors_ = {out.left, out.right, envelope, frequency / kPitchLaneScale, std::fmin(x, 1.0f), 0.0f};
  return out;
}

}  // namespace brimholt::kick
