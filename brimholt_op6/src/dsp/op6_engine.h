// The optical leveller's per-sample signal path: a stereo-linked peak detector on the main
// input or the external sidechain, a 3:1 or 10:1 static curve, the optical cell (10 ms attack;
// 60 ms release while more than half the signal is removed, otherwise 1.5 s to 20 s after a
// 0.3 s program memory), makeup gain, an optional tube-style soft clip, and the bypass and
// delta crossfades against the (undelayed) dry path.
// Construction: [main thread, not processing]. process and reset: [audio thread], noexcept,
// no allocation, no locks.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::op6 {

// One sample's settings, built by the plug-in from its (smoothed) parameters.
struct Op6Settings {
  float peak_reduction = 0.0f;  // [0, 1]: adds 50 dB x value to the detected level
  float makeup_gain = 10.0f;    // dB, [0, 40]
  float saturation = 0.0f;      // [0, 1]; up to 0.001 the wet path stays clean
  bool external_detector = false;
  bool limit_mode = false;
  bool bypass = false;
  bool delta = false;
};

// Detector levels below this count as this (-200 dBFS).
inline constexpr float kOp6LevelFloor = 1e-10f;
// The curve factors: 1 - 1/ratio for 10:1, and the single-precision value just below 2/3 for
// 3:1 (the exact bits the calibrated response was measured with).
inline constexpr float kLimitCurve = 0.9f;
inline constexpr float kCompressCurve = std::bit_cast<float>(std::uint32_t{0x3f2aaaaa});

// The tube-style soft clip: linear within +-0.85, then a knee that tends to +-1.85. Odd and
// continuous; a NaN stays NaN.
inline float op6_soft_clip(float x) noexcept {
  // Both knees are worked out and one value chosen, so that audio near the knee costs no
  // mispredicted branches.
  const float over = x - 0.85f;
  const float under = x + 0.85f;
  const float high = 0.85f + over / (1.0f + over);
  const float low = -0.85f + under / (1.0f + std::fabs(under));
  const float knee = x > 0.85f ? high : low;
  return x > 0.85f || x < -0.85f ? knee : x;
}

// What the detector makes of one sample: its level (the larger magnitude of the detector pair)
// and the cell's reduction target for it. It depends on the sample and the settings alone, not
// on the cell, so a caller may work it out for many samples ahead of the cell.
struct Op6Detection {
  float level = 0.0f;
  float target = 0.0f;
};

class Op6Engine {
 public:
  // For the engine rate `sample_rate_hz` (the plug-in passes max(host rate, 1000)).
  explicit Op6Engine(float sample_rate_hz);

  // One sample. `sidechain` is present only for samples the auxiliary input covers; with the
  // external detector on and no sidechain the detector hears silence (never the main input).
  // Infinite and NaN samples, main or sidechain, are read as 0.
  core::StereoFrame process(core::StereoFrame input, std::optional<core::StereoFrame> sidechain,
                            const Op6Settings& s) noexcept;
  // The same sample with its detection already worked out (op6_detect of the same input,
  // sidechain and settings): the cell, the wet path and the crossfades.
  core::StereoFrame process_detected(core::StereoFrame input, Op6Detection detection, const Op6Settings& s) noexcept;

  // Envelope, memory and detector level 0, gain 1, dry path cleared with its crossfades
  // unset. The rate and its coefficients stay.
  void reset() noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  float envelope() const noexcept { return envelope_; }
  float memory() const noexcept { return memory_; }
  float gain() const noexcept { return gain_; }                      // the cell alone, no makeup
  float detector_level() const noexcept { return detector_level_; }  // linear, last sample

 private:
  core::DelayLine delay_;
  float envelope_ = 0.0f;
  float memory_ = 0.0f;
  float sample_rate_;
  float gain_ = 1.0f;
  float detector_level_ = 0.0f;

  // What depends on the rate alone: the program memory's and the attack's one-pole
  // coefficients (and one minus each) and the 60 ms release.
  float memory_coefficient_;
  float memory_input_;
  float attack_coefficient_;
  float attack_input_;
  float fast_release_;
  // The slow release for the last memory value it was computed for.
  float slow_release_memory_ = -1.0f;
  float slow_release_ = 1.0f;
  // The makeup gain for the last makeup value (compared by its bits).
  std::uint32_t makeup_bits_;
  float makeup_linear_;
};

// The detector half of a sample: the detector pair (main input, or the sidechain when the external
// detector is on; silence when it is on and there is none), its level, the driven level in dB,
// the static curve and the reduction target. Infinite and NaN samples are read as 0.
inline Op6Detection op6_detect(core::StereoFrame input, std::optional<core::StereoFrame> sidechain,
                               const Op6Settings& s) noexcept {
  float d_l = core::finite_or_zero(input.left);
  float d_r = core::finite_or_zero(input.right);
  if (s.external_detector) {
    d_l = sidechain ? core::finite_or_zero(sidechain->left) : 0.0f;
    d_r = sidechain ? core::finite_or_zero(sidechain->right) : 0.0f;
  }
  const float a_l = std::fabs(d_l);
  const float a_r = std::fabs(d_r);
  Op6Detection out;
  out.level = a_l >= a_r ? a_l : a_r;
  // At or below 0 dB of drive the target is 0 and the curve is not needed.
  const float floored = out.level > kOp6LevelFloor ? out.level : kOp6LevelFloor;
  const float level_db = 20.0f * std::log10(floored) + 50.0f * s.peak_reduction;
  if (level_db > 0.0f) {
    const float k = s.limit_mode ? kLimitCurve : kCompressCurve;
    const float t = 1.0f - std::pow(10.0f, k * -level_db / 20.0f);
    out.target = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
  }
  return out;
}

inline core::StereoFrame Op6Engine::process(core::StereoFrame input, std::optional<core::StereoFrame> sidechain,
                                            const Op6Settings& s) noexcept {
  return process_detected(input, op6_detect(input, sidechain, s), s);
}

// Inline so that the plug-in's sample loop keeps the engine's state in registers.
inline core::StereoFrame Op6Engine::process_detected(core::StereoFrame input, Op6Detection detection,
                                                     const Op6Settings& s) noexcept {
  const float x_l = core::finite_or_zero(input.left);
  const float x_r = core::finite_or_zero(input.right);
  detector_level_ = detection.level;
  const float target = detection.target;

  // 7. Program memory (a long silence would leave it subnormal: it flushes to 0, which no
  // later result can tell apart).
  memory_ = core::zero_if_not_normal(memory_input_ * target + memory_coefficient_ * memory_);

  // 8. The optical cell: attack towards the target, release towards 0. Which of the two a
  // sample takes follows the waveform, so both are worked out and one is chosen; only the slow
  // release's exponential waits until it is needed.
  const float e = envelope_;
  const float attacked = e * attack_coefficient_ + attack_input_ * target;
  float release = fast_release_;
  if (!(e > 0.5f)) {
    if (!(target > e) && !(memory_ == slow_release_memory_)) {
      const float m = memory_ > 1.0f ? 1.0f : (memory_ > 0.0f ? memory_ : 0.0f);
      slow_release_memory_ = memory_;
      slow_release_ = std::exp(-1.0f / (sample_rate_ * (1.5f + 18.5f * m)));
    }
    release = slow_release_;
  }
  const float released = core::zero_if_not_normal(e * release);
  envelope_ = target > e ? attacked : released;
  const float cell = 1.0f - envelope_;
  gain_ = cell > 1.0f ? 1.0f : (cell > 0.0f ? cell : 0.0f);

  // 10. Wet path: makeup, then the soft clip when warmth is on.
  const std::uint32_t makeup_bits = std::bit_cast<std::uint32_t>(s.makeup_gain);
  if (makeup_bits != makeup_bits_) {
    makeup_bits_ = makeup_bits;
    makeup_linear_ = std::pow(10.0f, s.makeup_gain / 20.0f);
  }
  const float wet_gain = makeup_linear_ * gain_;
  float w_l;
  float w_r;
  if (s.saturation <= 0.001f) {
    w_l = x_l * wet_gain;
    w_r = x_r * wet_gain;
  } else {
    const float drive = 4.0f * s.saturation + 1.0f;
    const float trim = 1.0f + 0.5f * s.saturation;
    w_l = op6_soft_clip(x_l * wet_gain * drive) / trim;
    w_r = op6_soft_clip(x_r * wet_gain * drive) / trim;
  }

  // 11-14. Dry path (no delay), the crossfades and the flush of what is not a normal number.
  const core::StereoFrame dry = delay_.push({x_l, x_r});
  const core::CrossfadeMix fade = delay_.advance_mix(s.bypass, s.delta);
  return {core::delay_output(w_l, dry.left, fade), core::delay_output(w_r, dry.right, fade)};
}

}  // namespace brimholt::op6
