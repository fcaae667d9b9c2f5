#include "brimholt_echo/src/dsp/engine/echo_engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::echo {

namespace {

constexpr float kQ = 0.70710677f;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

float flush(float x) noexcept { return core::zero_if_not_normal(x); }

// Both channels of a feedback path side by side in the low lanes of one 4-lane register (GCC
// and Clang vector extensions): the same operations in the same order as the scalar path, so
// the same results, one instruction for both.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

// Zero, subnormal, infinite and NaN lanes become +0 (the comparisons fail for NaN).
Lanes flush(Lanes x) noexcept {
  const LaneMask magnitude = reinterpret_cast<LaneMask>(x) & 0x7fffffff;
  const Lanes a = reinterpret_cast<Lanes>(magnitude);
  const LaneMask normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & normal);
}

// Non-finite lanes become +0; subnormals stay.
Lanes finite(Lanes x) noexcept {
  const Lanes a = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & 0x7fffffff);
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & (a <= std::numeric_limits<float>::max()));
}

// What the delay buffers store: normal numbers and zeros (of either sign); anything else, +0.
Lanes storable(Lanes x) noexcept {
  const Lanes a = reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & 0x7fffffff);
  const LaneMask keep =
      ((a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max())) | (x == 0.0f);
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & keep);
}

Lanes splat(float v) noexcept { return Lanes{v, v, v, v}; }

Lanes load(const float* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void store(float* p, Lanes v) noexcept { std::memcpy(p, &v, sizeof v); }

#if defined(__GLIBC__) && defined(__x86_64__)
// The C library's 4-lane single-precision tanh (its vector maths library).
extern "C" Lanes _ZGVbN4v_tanhf(Lanes x) noexcept;
Lanes tanh_lanes(Lanes x) noexcept { return _ZGVbN4v_tanhf(x); }
#else
Lanes tanh_lanes(Lanes x) noexcept { return Lanes{std::tanh(x[0]), std::tanh(x[1]), std::tanh(x[2]), std::tanh(x[3])}; }
#endif

// Both channels' low cut and high cut as one 4-lane section, pipelined: lanes 0 and 1 take a
// frame through the low cut while lanes 2 and 3 take the frame before, as the low cut gave it,
// through the high cut. Each lane does what core::biquad_step_flushed does, in its order.
class CutPipeline {
 public:
  CutPipeline(const core::BiquadCoefficients& low_l, const core::BiquadCoefficients& low_r,
              const core::BiquadCoefficients& high_l, const core::BiquadCoefficients& high_r) noexcept
      : b0_{low_l.b0, low_r.b0, high_l.b0, high_r.b0},
        b1_{low_l.b1, low_r.b1, high_l.b1, high_r.b1},
        b2_{low_l.b2, low_r.b2, high_l.b2, high_r.b2},
        a1_{low_l.a1, low_r.a1, high_l.a1, high_r.a1},
        a2_{low_l.a2, low_r.a2, high_l.a2, high_r.a2},
        z1_{low_l.z1, low_r.z1, high_l.z1, high_r.z1},
        z2_{low_l.z2, low_r.z2, high_l.z2, high_r.z2} {}

  // A frame's read into the low cut; true with `out` the high cut's output (lanes 0, 1) of the
  // frame before when there was one.
  bool push(core::StereoFrame read, Lanes& out) noexcept {
    const Lanes y = step(flush(Lanes{read.left, read.right, carried_[0], carried_[1]}));
    const bool had = primed_;
    if (!primed_) keep_lanes(2);  // no frame was in the high cut yet
    out = Lanes{y[2], y[3], 0.0f, 0.0f};
    carried_ = y;
    primed_ = true;
    return had;
  }
  // The last frame's high cut; false when nothing was pushed.
  bool finish(Lanes& out) noexcept {
    if (!primed_) return false;
    const Lanes y = step(Lanes{0.0f, 0.0f, carried_[0], carried_[1]});
    keep_lanes(0);
    out = Lanes{y[2], y[3], 0.0f, 0.0f};
    primed_ = false;
    return true;
  }
  void store(core::BiquadCoefficients& low_l, core::BiquadCoefficients& low_r, core::BiquadCoefficients& high_l,
             core::BiquadCoefficients& high_r) const noexcept {
    low_l.z1 = z1_[0];
    low_r.z1 = z1_[1];
    high_l.z1 = z1_[2];
    high_r.z1 = z1_[3];
    low_l.z2 = z2_[0];
    low_r.z2 = z2_[1];
    high_l.z2 = z2_[2];
    high_r.z2 = z2_[3];
  }

 private:
  Lanes step(Lanes x) noexcept {
    before1_ = z1_;
    before2_ = z2_;
    const Lanes y = flush(b0_ * x + z1_);
    z1_ = flush(b1_ * x - a1_ * y + z2_);
    z2_ = flush(b2_ * x - a2_ * y);
    return y;
  }
  // Puts back the states of lanes `first` and `first` + 1 from before the last step.
  void keep_lanes(int first) noexcept {
    z1_[first] = before1_[first];
    z1_[first + 1] = before1_[first + 1];
    z2_[first] = before2_[first];
    z2_[first + 1] = before2_[first + 1];
  }

  Lanes b0_, b1_, b2_, a1_, a2_, z1_, z2_;
  Lanes before1_{}, before2_{};
  Lanes carried_{};
  bool primed_ = false;
};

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
  lfo_sine_.skip();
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

double LfoSine::next(double phase, double increment) noexcept {
  if (increment != increment_) {
    // A changing rate: the plain sine until it holds again.
    increment_ = increment;
    left_ = 0;
    return std::sin(phase);
  }
  if (left_ == 0) {
    sin_ = std::sin(phase);
    cos_ = std::cos(phase);
    step_sin_ = std::sin(increment);
    step_cos_ = std::cos(increment);
    left_ = kRefresh;
  }
  const double s = sin_;
  sin_ = s * step_cos_ + cos_ * step_sin_;
  cos_ = cos_ * step_cos_ - s * step_sin_;
  --left_;
  return s;
}

namespace {

// The drive and the feedback gain over filtered frames (two lanes each), two frames (four
// lanes) at a time: the drive feeds nothing back, so it need not go frame by frame.
void drive_and_scale(const Lanes* filtered, core::StereoFrame* fed, std::uint32_t frames, float drive,
                     float fb) noexcept {
  const bool driven = drive > 0.000001f;
  const float k = 1.0f + 4.0f * drive;
  const Lanes gain{k, k, k, k};
  const Lanes feedback{fb, fb, fb, fb};
  for (std::uint32_t i = 0; i < frames; i += 2) {
    const Lanes second = i + 1 < frames ? filtered[i + 1] : Lanes{};
    Lanes y{filtered[i][0], filtered[i][1], second[0], second[1]};
    if (driven) y = tanh_lanes(y * gain) / gain;
    const Lanes f = flush(y * feedback);
    fed[i] = {f[0], f[1]};
    if (i + 1 < frames) fed[i + 1] = {f[2], f[3]};
  }
}

}  // namespace

void EchoEngine::feedback_stage(const core::StereoFrame* reads, core::StereoFrame* fed, std::uint32_t frames,
                                float drive, float fb) noexcept {
  constexpr std::uint32_t kPart = 64;
  std::array<Lanes, kPart> filtered;
  for (std::uint32_t start = 0; start < frames; start += kPart) {
    const std::uint32_t n = std::min(kPart, frames - start);
    CutPipeline cuts(low_cut_left_, low_cut_right_, high_cut_left_, high_cut_right_);
    for (std::uint32_t i = 0; i < n; ++i) {
      Lanes y;
      if (cuts.push(reads[start + i], y)) filtered[i - 1] = y;
    }
    cuts.finish(filtered[n - 1]);
    cuts.store(low_cut_left_, low_cut_right_, high_cut_left_, high_cut_right_);
    drive_and_scale(filtered.data(), fed + start, n, drive, fb);
  }
}

void EchoEngine::write_output_stage(const float* in_left, const float* in_right, const core::StereoFrame* reads,
                                    const core::StereoFrame* fed, const float* gates, std::uint32_t frames, float m,
                                    float gain, const EchoControls& c, float* out_left, float* out_right) noexcept {
  // Four frames a lane group; the groups past `frames` compute on zeros and store nothing.
  constexpr std::uint32_t kMax = 64;
  struct Plane {
    alignas(16) std::array<float, kMax> v{};
  };
  Plane il, ir, rl, rr, fl, fr, g, bypass, delta, wl, wr, ol, or_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    il.v[i] = in_left ? in_left[i] : 0.0f;
    ir.v[i] = in_right ? in_right[i] : 0.0f;
    rl.v[i] = reads[i].left;
    rr.v[i] = reads[i].right;
    fl.v[i] = fed[i].left;
    fr.v[i] = fed[i].right;
    g.v[i] = gates[i];
    // The dry line (no delay: the frame itself) and its crossfades, frame by frame.
    (void)dry_.push({il.v[i], ir.v[i]});
    const core::CrossfadeMix x = dry_.advance_mix(c.bypass, c.delta);
    bypass.v[i] = x.bypass;
    delta.v[i] = x.delta;
  }
  const Lanes mix = splat(m);
  const Lanes rest = splat(1.0f - m);
  const Lanes level = splat(gain);
  const Lanes one = splat(1.0f);
  for (std::uint32_t i = 0; i < frames; i += 4) {
    const Lanes in_l = load(&il.v[i]);
    const Lanes in_r = load(&ir.v[i]);
    const Lanes gate = load(&g.v[i]);
    const Lanes f_l = load(&fl.v[i]);
    const Lanes f_r = load(&fr.v[i]);
    store(&wl.v[i], storable(flush(in_l) * gate + (c.ping_pong ? f_r : f_l)));
    store(&wr.v[i], storable(flush(in_r) * gate + (c.ping_pong ? f_l : f_r)));
    const Lanes b = load(&bypass.v[i]);
    const Lanes t = load(&delta.v[i]);
    const Lanes raw_l = finite(in_l);
    const Lanes raw_r = finite(in_r);
    const Lanes wet_l = (load(&rl.v[i]) * mix + raw_l * rest) * level;
    const Lanes wet_r = (load(&rr.v[i]) * mix + raw_r * rest) * level;
    store(&ol.v[i], flush((wet_l - t * raw_l) * (one - b) + b * raw_l));
    store(&or_.v[i], flush((wet_r - t * raw_r) * (one - b) + b * raw_r));
  }
  const std::uint64_t length = left_.size();
  std::uint64_t w = write_pos_;
  for (std::uint32_t i = 0; i < frames; ++i) {
    left_[w] = wl.v[i];
    right_[w] = wr.v[i];
    w = w + 1 == length ? 0 : w + 1;
  }
  write_pos_ = w;
  std::copy_n(ol.v.data(), frames, out_left);
  std::copy_n(or_.v.data(), frames, out_right);
}

void EchoEngine::remember_tempo(const EchoControls& c) noexcept {
  if (c.host_tempo_valid && std::isfinite(c.host_tempo) && c.host_tempo > 1.0f)
    tempo_bpm_ = std::clamp(c.host_tempo, 10.0f, 960.0f);
}

void EchoEngine::retarget(float d) noexcept {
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
}

float EchoEngine::glide() noexcept {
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
  return delay_current_ms_;
}

float EchoEngine::modulation(float depth, double increment) noexcept {
  float offset = 0.0f;
  if (depth > 0.0f) {
    offset = static_cast<float>(lfo_sine_.next(lfo_phase_, increment) * static_cast<double>(depth));
  } else {
    lfo_sine_.skip();
  }
  lfo_phase_ += increment;
  if (lfo_phase_ >= kTwoPi) lfo_phase_ = std::fmod(lfo_phase_, kTwoPi);
  return offset;
}

void EchoEngine::note_maxima(float delay, float depth, float fb) noexcept {
  const float reach = std::min(delay + depth, kMaxDelayMs);
  max_delay_ms_ = std::isnan(max_delay_ms_) ? reach : std::max(max_delay_ms_, reach);
  max_feedback_ = std::isnan(max_feedback_) ? fb : std::max(max_feedback_, fb);
}

float EchoEngine::read_position(float delay_ms) const noexcept {
  return std::clamp(delay_ms * sample_rate_ / 1000.0f, 1.0f, static_cast<float>(capacity_));
}

// The position is at least 1 and below 2^24, so truncation is its floor.
std::uint64_t EchoEngine::read_delay(float delay_ms) const noexcept {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(read_position(delay_ms)));
}

core::StereoFrame EchoEngine::read(float delay_ms, std::uint64_t ahead) const noexcept {
  const std::uint64_t length = left_.size();
  const float p = read_position(delay_ms);
  // 1 <= t <= capacity < length and ahead < length: one wrap at most each.
  const std::uint64_t t = static_cast<std::uint64_t>(static_cast<std::int64_t>(p));
  const float frac = p - static_cast<float>(t);
  std::uint64_t base = write_pos_ + ahead;
  if (base >= length) base -= length;
  std::uint64_t i0 = base + length - t;
  if (i0 >= length) i0 -= length;
  const std::uint64_t i1 = i0 == 0 ? length - 1 : i0 - 1;
  return {left_[i0] + (left_[i1] - left_[i0]) * frac, right_[i0] + (right_[i1] - right_[i0]) * frac};
}

void EchoEngine::design_filters(float low_cut_hz, float high_cut_hz) noexcept {
  const float lc = clamp_or(low_cut_hz, 20.0f, 1000.0f, 20.0f);
  const float hc = clamp_or(high_cut_hz, 1000.0f, 20000.0f, 20000.0f);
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
}

void EchoEngine::take_trigger(std::uint32_t trigger_count) noexcept {
  if (trigger_count != last_trigger_) {
    last_trigger_ = trigger_count;
    phrase_counter_ = 0;
    phrase_pos_ = 0;
  }
}

void EchoEngine::write(core::StereoFrame input, float gate, core::StereoFrame feedback, bool ping_pong) noexcept {
  const float in_left = flush(input.left);
  const float in_right = flush(input.right);
  const auto stored = [](float v) noexcept { return std::isnormal(v) || v == 0.0f ? v : 0.0f; };
  left_[write_pos_] = stored(in_left * gate + (ping_pong ? feedback.right : feedback.left));
  right_[write_pos_] = stored(in_right * gate + (ping_pong ? feedback.left : feedback.right));
  write_pos_ = write_pos_ + 1 == left_.size() ? 0 : write_pos_ + 1;
}

float EchoEngine::output_gain(float output_db) noexcept {
  const float out_db = clamp_or(output_db, -24.0f, 12.0f, 0.0f);
  if (out_db != output_db_) {
    output_db_ = out_db;
    output_gain_ = std::pow(10.0f, out_db / 20.0f);
  }
  return output_gain_;
}

core::StereoFrame EchoEngine::output(core::StereoFrame input, core::StereoFrame wet_read, float m, float gain,
                                     bool bypass, bool delta) noexcept {
  const core::StereoFrame dry = dry_.push(input);
  const core::CrossfadeMix mix = dry_.advance_mix(bypass, delta);
  const float raw_left = core::finite_or_zero(input.left);
  const float raw_right = core::finite_or_zero(input.right);
  const float wet_left = (wet_read.left * m + raw_left * (1.0f - m)) * gain;
  const float wet_right = (wet_read.right * m + raw_right * (1.0f - m)) * gain;
  return {core::delay_output(wet_left, core::finite_or_zero(dry.left), mix),
          core::delay_output(wet_right, core::finite_or_zero(dry.right), mix)};
}

double EchoEngine::lfo_increment(float rate_hz) const noexcept {
  return static_cast<double>(clamp_or(rate_hz, 0.01f, 10.0f, 0.01f)) * kTwoPi / static_cast<double>(sample_rate_);
}

// Both frame loops take their steps inline (each step is a function so the two share them).
[[gnu::flatten]] core::StereoFrame EchoEngine::process_frame(core::StereoFrame input, const EchoControls& c) noexcept {
  // 1-3. Remembered tempo, delay target and glide.
  remember_tempo(c);
  retarget(delay_target_ms(c, tempo_bpm_));
  const float delay = glide();

  // 4. Modulation: the sine of the phase before this frame's advance.
  const float depth = clamp_or(c.modulation_depth_ms, 0.0f, 20.0f, 0.0f);
  const float offset = modulation(depth, lfo_increment(c.modulation_rate_hz));

  // 5. Tail maxima.
  const float fb = clamp_or(c.feedback, 0.0f, 0.95f, 0.0f);
  note_maxima(delay, depth, fb);

  // 6. Read, interpolated between delays t and t + 1; the read precedes this frame's write.
  const core::StereoFrame r = read(delay + offset);

  // 7. Feedback path.
  design_filters(c.low_cut_hz, c.high_cut_hz);
  const float drive = clamp_or(c.drive, 0.0f, 1.0f, 0.0f);
  core::StereoFrame f;
  feedback_stage(&r, &f, 1, drive, fb);

  // 8. Phrase clock and admission.
  take_trigger(c.trigger_count);
  const PhrasePhase ph = advance_phrase(c);
  admitted_ = phrase_admits(c.delay_start, ph);

  // 9. Write: each input into its own buffer, the feedback crossed with ping-pong.
  write(input, admitted_ ? 1.0f : 0.0f, f, c.ping_pong);

  // 10, 11. Dry line, mix, output gain, delta and bypass.
  return output(input, r, clamp_or(c.mix, 0.0f, 1.0f, 0.0f), output_gain(c.output_db), c.bypass, c.delta);
}

[[gnu::flatten]] void EchoEngine::process_block(const float* in_left, const float* in_right, float* out_left,
                                                float* out_right, std::uint32_t frames,
                                                const EchoControls& c) noexcept {
  if (frames == 0) return;
  if (c.phrase_clock_host) {
    // The host clock follows a beat position per sample, which a held record has not.
    for (std::uint32_t i = 0; i < frames; ++i) {
      const core::StereoFrame out = process_frame({in_left ? in_left[i] : 0.0f, in_right ? in_right[i] : 0.0f}, c);
      out_left[i] = out.left;
      out_right[i] = out.right;
    }
    return;
  }
  // What the held controls fix for the whole run; the first frame's retarget is the only one
  // that can start a glide.
  remember_tempo(c);
  retarget(delay_target_ms(c, tempo_bpm_));
  const float depth = clamp_or(c.modulation_depth_ms, 0.0f, 20.0f, 0.0f);
  const double increment = lfo_increment(c.modulation_rate_hz);
  const float fb = clamp_or(c.feedback, 0.0f, 0.95f, 0.0f);
  design_filters(c.low_cut_hz, c.high_cut_hz);
  const float drive = clamp_or(c.drive, 0.0f, 1.0f, 0.0f);
  take_trigger(c.trigger_count);
  const std::uint64_t open_from = manual_gate_start(c);
  const float m = clamp_or(c.mix, 0.0f, 1.0f, 0.0f);
  const float gain = output_gain(c.output_db);

  std::uint64_t pos = phrase_pos_;
  // Stages of up to kStage frames: read positions, reads and filters frame by frame, then the
  // drive, the writes and the outputs of the stage together. A read that would reach a frame
  // of its own stage ends the stage: the frames before it are written first.
  constexpr std::uint32_t kStage = 64;
  std::array<core::StereoFrame, kStage> reads;
  std::array<core::StereoFrame, kStage> fed;
  std::array<Lanes, kStage> filtered;
  for (std::uint32_t start = 0; start < frames;) {
    const std::uint32_t n = std::min(kStage, frames - start);
    // Positions, reads and filters frame by frame until a read would reach a frame whose write
    // this stage has deferred.
    CutPipeline cuts(low_cut_left_, low_cut_right_, high_cut_left_, high_cut_right_);
    std::uint32_t staged = 0;
    float reach_ms = 0.0f;
    bool reaches = false;
    for (; staged < n; ++staged) {
      const float delay = glide();
      const float offset = modulation(depth, increment);
      note_maxima(delay, depth, fb);
      const float at = delay + offset;
      if (read_delay(at) <= staged) {
        reach_ms = at;
        reaches = true;
        break;
      }
      const core::StereoFrame r = read(at, staged);
      reads[staged] = r;
      Lanes y;
      if (cuts.push(r, y)) filtered[staged - 1] = y;
    }
    if (staged > 0) cuts.finish(filtered[staged - 1]);
    cuts.store(low_cut_left_, low_cut_right_, high_cut_left_, high_cut_right_);
    if (staged > 0) {
      drive_and_scale(filtered.data(), fed.data(), staged, drive, fb);
      std::array<float, kStage> gates;
      for (std::uint32_t i = 0; i < staged; ++i) {
        gates[i] = pos >= open_from ? 1.0f : 0.0f;
        if (++pos == phrase_length_) pos = 0;
      }
      write_output_stage(in_left ? in_left + start : nullptr, in_right ? in_right + start : nullptr, reads.data(),
                         fed.data(), gates.data(), staged, m, gain, c, out_left + start, out_right + start);
      start += staged;
    }
    if (reaches) {
      // That frame on its own, its position already taken, after the writes before it.
      const core::StereoFrame input{in_left ? in_left[start] : 0.0f, in_right ? in_right[start] : 0.0f};
      const core::StereoFrame r = read(reach_ms);
      core::StereoFrame f;
      feedback_stage(&r, &f, 1, drive, fb);
      write(input, pos >= open_from ? 1.0f : 0.0f, f, c.ping_pong);
      if (++pos == phrase_length_) pos = 0;
      const core::StereoFrame out = output(input, r, m, gain, c.bypass, c.delta);
      out_left[start] = out.left;
      out_right[start] = out.right;
      ++start;
    }
  }
  // The clock's state after the run's last frame, as frame by frame.
  const std::uint64_t last = pos == 0 ? phrase_length_ - 1 : pos - 1;
  phrase_valid_ = true;
  phrase_phase_ = manual_phase(last);
  admitted_ = last >= open_from;
  phrase_counter_ += frames;
  phrase_pos_ = pos;
}

float EchoEngine::manual_phase(std::uint64_t pos) const noexcept {
  return static_cast<float>(static_cast<double>(pos) / static_cast<double>(phrase_length_));
}

void EchoEngine::refresh_phrase_length(float phrase_duration_ms) noexcept {
  // The counter modulo the phrase, kept up incrementally while the length holds.
  if (phrase_duration_ms != phrase_ms_) {
    phrase_ms_ = phrase_duration_ms;
    phrase_length_ = manual_phrase_length(phrase_duration_ms, sample_rate_);
    phrase_pos_ = phrase_counter_ % phrase_length_;
  }
}

std::uint64_t EchoEngine::manual_gate_start(const EchoControls& c) noexcept {
  refresh_phrase_length(c.phrase_duration_ms);
  const std::uint64_t length = phrase_length_;
  const float s = std::clamp(c.delay_start, 0.0f, 1.0f);
  if (!(s > 0.0f)) return 0;     // 0 (and NaN) admit always
  if (s >= 1.0f) return length;  // never: positions stay below the length
  // The first position whose phase reaches s (the phase only grows with the position).
  std::uint64_t k = std::min<std::uint64_t>(
      static_cast<std::uint64_t>(std::ceil(static_cast<double>(s) * static_cast<double>(length))), length);
  while (k > 0 && manual_phase(k - 1) >= s) --k;
  while (k < length && manual_phase(k) < s) ++k;
  return k;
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
    refresh_phrase_length(c.phrase_duration_ms);
    ph = {true, manual_phase(phrase_pos_)};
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
