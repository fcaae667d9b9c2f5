// The tremolo's signal path.
#include "brimholt_pulse/src/dsp/tremolo/pulse_engine.h"

#include <cmath>

namespace brimholt::pulse {

namespace {

constexpr float kTwoPi = 6.2831855f;

float engine_rate(float sample_rate_hz) { return sample_rate_hz > 1000.0f ? sample_rate_hz : 1000.0f; }

// x mod 1 in [0, 1) for the values the engine meets (a remainder that comes out negative is
// moved up by one cycle). x - trunc(x) is the exact remainder by 1, as fmod gives it, without
// fmod's cost.
float wrap_cycle(float x) noexcept {
  const float r = x - std::trunc(x);
  return r < 0.0f ? r + 1.0f : r;
}

// One sample of a square value's 2 ms slew towards its target.
float slew(float value, float target, float step) noexcept {
  if (std::fabs(target - value) <= step) return target;
  return target > value ? value + step : value - step;
}

// 0 is full level, 1 the deepest cut.
float lfo_value(LfoShape shape, float phase, float square) noexcept {
  switch (shape) {
    case LfoShape::Triangle: return 1.0f - std::fabs(2.0f * phase - 1.0f);
    case LfoShape::Square: return square;
    case LfoShape::Sine: break;
  }
  return (1.0f - std::cos(kTwoPi * phase)) * 0.5f;
}

}  // namespace

float division_beats(BeatDivision division) noexcept {
  switch (division) {
    case BeatDivision::Half: return 2.0f;
    case BeatDivision::Quarter: return 1.0f;
    case BeatDivision::Eighth: return 0.5f;
    case BeatDivision::Sixteenth: return 0.25f;
    case BeatDivision::DottedEighth: return 0.75f;
    case BeatDivision::EighthTriplet: return 1.0f / 3.0f;
    case BeatDivision::Whole: break;
  }
  return 4.0f;
}

PulseEngine::PulseEngine(float sample_rate_hz)
    : delay_(engine_rate(sample_rate_hz), 0),
      sample_rate_(engine_rate(sample_rate_hz)),
      square_step_(1.0f / std::fmax(0.002f * engine_rate(sample_rate_hz), 1.0f)) {}

void PulseEngine::reset() noexcept {
  phase_ = 0.0f;
  tempo_ = kFallbackTempoBpm;
  square_left_ = 0.0f;
  square_right_ = 0.0f;
  delay_.reset();
}

core::StereoFrame PulseEngine::process(core::StereoFrame input, const PulseSettings& s) noexcept {
  // 1-3: tempo, cycle length and rate. The synced rate is not clamped: a fast division at a
  // fast tempo may run above 20 Hz.
  if (s.host_tempo && std::isfinite(*s.host_tempo) && *s.host_tempo > 1.0f) tempo_ = *s.host_tempo;
  const float beats = division_beats(s.division);
  const float rate = s.sync ? tempo_ / (60.0f * beats) : std::fmax(std::fmin(s.rate_hz, kMaxRateHz), kMinRateHz);

  // 4: the left phase, from the beat grid while synced to a playing transport.
  float p = phase_;
  if (s.sync && s.beat_valid && std::isfinite(s.beat_position)) {
    const double x = s.beat_position / static_cast<double>(beats);
    double r = x - std::trunc(x);
    if (r < 0.0) r += 1.0;
    p = static_cast<float>(r);
  }

  // 5-7: depth, stereo offset, output gain, right phase.
  const float depth = std::fmax(std::fmin(s.depth, 1.0f), 0.0f);
  const float offset = std::fmax(std::fmin(s.stereo_phase_deg, 180.0f), 0.0f) / 360.0f;
  if (std::isfinite(s.output_db)) {
    const float db = std::fmax(std::fmin(s.output_db, 12.0f), -24.0f);
    if (db != gain_db_) {
      gain_db_ = db;
      gain_ = std::pow(10.0f, db / 20.0f);
    }
  }
  const float gain = std::isfinite(s.output_db) ? gain_ : 1.0f;
  const float q = wrap_cycle(offset + p);

  // 8: both square values track their targets whatever the shape, so a switch to Square
  // starts from where the slew would be.
  square_left_ = slew(square_left_, p < 0.5f ? 0.0f : 1.0f, square_step_);
  square_right_ = slew(square_right_, q < 0.5f ? 0.0f : 1.0f, square_step_);

  // 9-10: the LFO values, then the phase of the next frame.
  const float lfo_left = lfo_value(s.shape, p, square_left_);
  const float lfo_right = lfo_value(s.shape, q, square_right_);
  phase_ = wrap_cycle(p + rate / sample_rate_);

  // 11-13: dry path, crossfades, output rule.
  const core::StereoFrame dry = delay_.push(input);
  const core::CrossfadeMix mix = delay_.advance_mix(s.bypass, s.delta);
  const float wet_left = core::finite_or_zero(input.left) * (1.0f - depth * lfo_left) * gain;
  const float wet_right = core::finite_or_zero(input.right) * (1.0f - depth * lfo_right) * gain;
  return {core::delay_output(wet_left, dry.left, mix), core::delay_output(wet_right, dry.right, mix)};
}

}  // namespace brimholt::pulse
