#include "brimholt_echo/src/dsp/engine/echo_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::echo {

namespace {

constexpr float kQ = 0.70710677f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

float flush(float x) noexcept { return core::zero_if_not_normal(x); }

float clamp_or(float v, float lo, float hi, float if_nan) noexcept {
  return std::isnan(v) ? if_nan : std::clamp(v, lo, hi);
}

}  // namespace

float delay_target_ms(const EchoControls& c, float tempo_bpm) noexcept {
  const float factor = kDivisionFactors[c.division < 7 ? c.division : 0];
  float d = c.time_ms;
  if (c.sync) {
    d = factor / tempo_bpm;
  } else if (c.manual_bpm_mode) {
    d = factor / clamp_or(c.manual_bpm, 10.0f, 960.0f, 120.0f);
  }
  return clamp_or(d, 1.0f, EchoEngine::kMaxDelayMs, 1.0f);
}

EchoEngine::EchoEngine(float sample_rate_hz)
    : dry_(std::isnan(sample_rate_hz) ? 1000.0f : std::max(sample_rate_hz, 1000.0f), 0) {
  sample_rate_ = std::isnan(sample_rate_hz) ? 1000.0f : std::max(sample_rate_hz, 1000.0f);
  capacity_ = static_cast<std::uint64_t>(std::ceil(2.0 * static_cast<double>(sample_rate_)));
  left_.assign(capacity_ + 8, 0.0f);
  right_.assign(capacity_ + 8, 0.0f);
  glide_len_ =
      std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(0.02 * static_cast<double>(sample_rate_))), 1);
  // Pass-through records: the first set() designs (a zero record never equals a design).
  for (core::BiquadCoefficients* b : {&low_cut_left_, &low_cut_right_, &high_cut_left_, &high_cut_right_}) b->b0 = 1.0f;
}

void EchoEngine::reset() noexcept {
  std::fill(left_.begin(), left_.end(), 0.0f);
  std::fill(right_.begin(), right_.end(), 0.0f);
  write_pos_ = 0;
  glide_remaining_ = 0;
  glide_step_ms_ = 0.0f;
  lfo_phase_ = 0.0;
  phrase_counter_ = 0;
  phrase_pos_ = 0;
  glide_started_ = false;
  phrase_valid_ = false;
  max_delay_ms_ = 1.0f;
  max_feedback_ = 0.0f;
  for (core::BiquadCoefficients* b : {&low_cut_left_, &low_cut_right_, &high_cut_left_, &high_cut_right_}) {
    b->z1 = 0.0f;
    b->z2 = 0.0f;
  }
  dry_.reset();
}

bool EchoEngine::buffers_finite() const noexcept {
  const auto finite = [](float x) { return std::isfinite(x); };
  return std::all_of(left_.begin(), left_.end(), finite) && std::all_of(right_.begin(), right_.end(), finite);
}

float EchoEngine::feedback_channel(core::BiquadCoefficients& low_cut, core::BiquadCoefficients& high_cut, float read,
                                   float drive, float fb) noexcept {
  float y = core::biquad_step_flushed(low_cut, flush(read));
  y = core::biquad_step_flushed(high_cut, y);
  if (drive > 0.000001f) {
    const float k = 1.0f + 4.0f * drive;
    y = std::tanh(y * k) / k;
  }
  return flush(y * fb);
}

core::StereoFrame EchoEngine::process_frame(core::StereoFrame input, const EchoControls& c) noexcept {
  // 1. Remembered tempo.
  if (c.host_tempo_valid && std::isfinite(c.host_tempo) && c.host_tempo > 1.0f)
    tempo_bpm_ = std::clamp(c.host_tempo, 10.0f, 960.0f);

  // 2, 3. Delay target and glide.
  const float d = delay_target_ms(c, tempo_bpm_);
  if (!glide_started_) {
    delay_current_ms_ = delay_target_ms_ = d;
    glide_remaining_ = 0;
    glide_step_ms_ = 0.0f;
    glide_started_ = true;
  } else if (std::fabs(d - delay_target_ms_) > 0.000001f) {
    delay_target_ms_ = d;
    glide_remaining_ = glide_len_;
    glide_step_ms_ = (d - delay_current_ms_) / static_cast<float>(glide_len_);
  }
  if (glide_remaining_ > 0) {
    --glide_remaining_;
    if (glide_remaining_ == 0) {
      delay_current_ms_ = delay_target_ms_;
    } else {
      delay_current_ms_ += glide_step_ms_;
    }
  } else {
    delay_current_ms_ = delay_target_ms_;
  }
  const float delay = delay_current_ms_;

  // 4. Modulation: the sine of the phase before this frame's advance.
  const float depth = clamp_or(c.modulation_depth_ms, 0.0f, 20.0f, 0.0f);
  const float offset = depth > 0.0f ? static_cast<float>(std::sin(lfo_phase_) * static_cast<double>(depth)) : 0.0f;
  lfo_phase_ += static_cast<double>(clamp_or(c.modulation_rate_hz, 0.01f, 10.0f, 0.01f)) * kTwoPi /
                static_cast<double>(sample_rate_);
  if (lfo_phase_ >= kTwoPi) lfo_phase_ = std::fmod(lfo_phase_, kTwoPi);

  // 5. Tail maxima.
  const float fb = clamp_or(c.feedback, 0.0f, 0.95f, 0.0f);
  const float reach = std::min(delay + depth, kMaxDelayMs);
  max_delay_ms_ = std::isnan(max_delay_ms_) ? reach : std::max(max_delay_ms_, reach);
  max_feedback_ = std::isnan(max_feedback_) ? fb : std::max(max_feedback_, fb);

  // 6. Read, interpolated between delays t and t + 1; the read precedes this frame's write.
  const std::uint64_t length = left_.size();
  const float p = std::clamp((delay + offset) * sample_rate_ / 1000.0f, 1.0f, static_cast<float>(capacity_));
  const float tf = std::floor(p);
  const float frac = p - tf;
  // 1 <= t <= capacity < length: one wrap at most.
  const std::uint64_t t = static_cast<std::uint64_t>(tf);
  std::uint64_t i0 = write_pos_ + length - t;
  if (i0 >= length) i0 -= length;
  const std::uint64_t i1 = i0 == 0 ? length - 1 : i0 - 1;
  const float read_left = left_[i0] + (left_[i1] - left_[i0]) * frac;
  const float read_right = right_[i0] + (right_[i1] - right_[i0]) * frac;

  // 7. Feedback path.
  const float lc = clamp_or(c.low_cut_hz, 20.0f, 1000.0f, 20.0f);
  const float hc = clamp_or(c.high_cut_hz, 1000.0f, 20000.0f, 20000.0f);
  const float drive = clamp_or(c.drive, 0.0f, 1.0f, 0.0f);
  if (lc != designed_low_cut_) {
    designed_low_cut_ = lc;
    low_cut_left_.set(core::BiquadShape::HighPass, lc, 0.0f, kQ, sample_rate_);
    low_cut_right_.set(core::BiquadShape::HighPass, lc, 0.0f, kQ, sample_rate_);
  }
  if (hc != designed_high_cut_) {
    designed_high_cut_ = hc;
    high_cut_left_.set(core::BiquadShape::LowPass, hc, 0.0f, kQ, sample_rate_);
    high_cut_right_.set(core::BiquadShape::LowPass, hc, 0.0f, kQ, sample_rate_);
  }
  const float f_left = feedback_channel(low_cut_left_, high_cut_left_, read_left, drive, fb);
  const float f_right = feedback_channel(low_cut_right_, high_cut_right_, read_right, drive, fb);

  // 8. Phrase clock and admission.
  if (c.trigger_count != last_trigger_) {
    last_trigger_ = c.trigger_count;
    phrase_counter_ = 0;
    phrase_pos_ = 0;
  }
  const PhrasePhase ph = advance_phrase(c);
  admitted_ = phrase_admits(c.delay_start, ph);
  const float g = admitted_ ? 1.0f : 0.0f;

  // 9. Write: each input into its own buffer, the feedback crossed with ping-pong.
  const float in_left = flush(input.left);
  const float in_right = flush(input.right);
  const auto stored = [](float v) noexcept { return std::isnormal(v) || v == 0.0f ? v : 0.0f; };
  left_[write_pos_] = stored(in_left * g + (c.ping_pong ? f_right : f_left));
  right_[write_pos_] = stored(in_right * g + (c.ping_pong ? f_left : f_right));
  write_pos_ = write_pos_ + 1 == length ? 0 : write_pos_ + 1;

  // 10, 11. Dry line, mix, output gain, delta and bypass.
  const core::StereoFrame dry = dry_.push(input);
  const core::CrossfadeMix mix = dry_.advance_mix(c.bypass, c.delta);
  const float m = clamp_or(c.mix, 0.0f, 1.0f, 0.0f);
  const float out_db = clamp_or(c.output_db, -24.0f, 12.0f, 0.0f);
  if (out_db != output_db_) {
    output_db_ = out_db;
    output_gain_ = std::pow(10.0f, out_db / 20.0f);
  }
  const float raw_left = core::finite_or_zero(input.left);
  const float raw_right = core::finite_or_zero(input.right);
  const float wet_left = (read_left * m + raw_left * (1.0f - m)) * output_gain_;
  const float wet_right = (read_right * m + raw_right * (1.0f - m)) * output_gain_;
  return {core::delay_output(wet_left, core::finite_or_zero(dry.left), mix),
          core::delay_output(wet_right, core::finite_or_zero(dry.right), mix)};
}

PhrasePhase EchoEngine::advance_phrase(const EchoControls& c) noexcept {
  PhrasePhase ph;
  if (c.phrase_clock_host) {
    PhraseInputs in;
    in.host_clock = true;
    in.beat_valid = c.beat_valid;
    in.beat_position = c.beat_position;
    in.playing = c.playing;
    in.phrase_beats = c.phrase_beats;
    in.phrase_origin_beats = c.phrase_origin_beats;
    ph = echo::phrase_phase(in);
  } else {
    // The counter modulo the phrase, kept up incrementally while the length holds.
    if (c.phrase_duration_ms != phrase_ms_) {
      phrase_ms_ = c.phrase_duration_ms;
      phrase_length_ = manual_phrase_length(c.phrase_duration_ms, sample_rate_);
      phrase_pos_ = phrase_counter_ % phrase_length_;
    }
    ph = {true, static_cast<float>(static_cast<double>(phrase_pos_) / static_cast<double>(phrase_length_))};
  }
  phrase_valid_ = ph.valid;
  phrase_phase_ = ph.phase;
  ++phrase_counter_;
  if (++phrase_pos_ == phrase_length_) phrase_pos_ = 0;
  return ph;
}

std::uint32_t EchoEngine::tail_samples(const EchoControls& c) const noexcept {
  const float tempo = c.host_tempo_valid && std::isfinite(c.host_tempo) && c.host_tempo > 1.0f
                          ? std::clamp(c.host_tempo, 10.0f, 960.0f)
                          : tempo_bpm_;
  const float d = delay_target_ms(c, tempo);
  const float depth = clamp_or(c.modulation_depth_ms, 0.0f, 20.0f, 0.0f);
  const double dmax = std::min(std::max(static_cast<double>(max_delay_ms_), static_cast<double>(d + depth)), 2000.0);
  const double samples = std::max(dmax * static_cast<double>(sample_rate_) / 1000.0, 1.0);
  const double base = std::max(std::ceil(std::min(static_cast<double>(capacity_), samples)), 1.0);
  const float fbmax = std::max(max_feedback_, clamp_or(c.feedback, 0.0f, 0.95f, 0.0f));
  if (fbmax <= 0.00001f) return static_cast<std::uint32_t>(base);
  const double repeats = std::ceil(-11.512926 / std::log(static_cast<double>(fbmax)));
  const double sr = static_cast<double>(sample_rate_);
  const double settle = sr * 13.0 / (std::min(0.01 * sr, 20.0) * 3.7699115);
  const double tail = std::ceil((std::max(repeats, 1.0) + 1.0) * (settle + base));
  return static_cast<std::uint32_t>(std::clamp(tail, 1.0, 2147483648.0));
}

}  // namespace brimholt::echo
