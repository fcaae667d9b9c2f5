// The stereo analyser's audible path, one frame at a time: width (WidthStage), focus (the
// side signal below the split, one-pole low-passed, folded back to the centre), rotation of
// the left/right pair, balance and output gain, with the 5 ms bypass and delta crossfades
// against the dry frame (the processor has no latency); then the audition routes (stereo,
// mono, left, right, mid, side) with 5 ms slews. A strength choice scales every departure
// from neutral of width, focus, rotation and balance through a 20 ms one-pole.
//
// [audio thread] process, audition and reset: noexcept, no allocation, no locks; the frames
// handed in must be finite (the plug-in reads what is not as 0). Construction: [main thread,
// not processing] (the plug-in's constructor and initialize). Output samples that are not
// normal numbers leave as 0; so does state that is not (a subnormal tail, an overflow).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_scope/src/lib/width_stage.h"

namespace brimholt::scope {

// The per-frame settings: the smoothed width, focus, split, rotation, balance and output
// gain, and the unsmoothed strength, bypass and delta.
struct ProcessorParams {
  std::uint64_t strength = 1;  // 0, 1, 2 (and above): strength gain 0.5, 1.0, 1.5
  float width = 1.0f;          // [0, 2]
  float focus = 0.0f;          // [0, 1]
  float split_hz = 150.0f;     // focus band edge, limited to 0.49 x the rate
  float rotation_deg = 0.0f;   // [-90, 90]
  float balance = 0.0f;        // [-1, 1]; positive attenuates the left channel
  float gain = 1.0f;           // linear output gain
  bool bypass = false;
  bool delta = false;
};

// Audition routes, in the order of the "Audition" choice.
enum class Route : std::uint8_t { Stereo, Mono, Left, Right, Mid, Side };
inline constexpr std::size_t kRouteCount = 6;

// Everything of the processor that runs before the dry mix (strength, width, focus,
// rotation, balance and gain), as plain values: a block copies it into locals, so its state
// stays in registers from frame to frame.
class WetPath {
 public:
  struct Key {
    float g, width, focus, rotation, balance;
  };
  // The effective width, focus amount, rotation and balance factors for the strength gain
  // and settings in key (NaN: none yet).
  struct Derived {
    Key key{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f, 0.0f};
    float width = 1.0f;
    float amount = 0.0f;
    float theta = std::numeric_limits<float>::quiet_NaN();  // radians
    float sin = 0.0f;
    float cos = 1.0f;
    float left_factor = 1.0f;
    float right_factor = 1.0f;
  };

  explicit WetPath(float sample_rate);
  void reset() noexcept;

  // The processed frame (output gain included) before the crossfades. Inlined into the
  // block loop, so that the state stays in registers.
  [[gnu::always_inline]] core::StereoFrame process(core::StereoFrame in, const ProcessorParams& p) noexcept {
    // Strength: a 20 ms one-pole towards 0.5, 1 or 1.5.
    strength_gain_ = next_strength_gain(p);
    const float g = strength_gain_;

    // The departures from neutral at this strength: worked out again only when the strength
    // gain or one of the settings moved (sine and cosine with them).
    if (!derived_for(p, g)) derived_ = derive(derived_, p, g);
    set_split(p.split_hz);
    return shape(in, derived_, p.gain);
  }

  // Whether process would leave the strength gain, the derived values and the focus
  // coefficient as they are for settings p: then they stay so for every further frame at p
  // (the step that changes nothing changes nothing the next time either), and the frames
  // can go through shape with derived() alone.
  bool settled(const ProcessorParams& p) const noexcept {
    return next_strength_gain(p) == strength_gain_ && derived_for(p, strength_gain_) &&
           split_cutoff(p.split_hz) == focus_cutoff_;
  }

  // The frame through width, focus, rotation, balance and gain, by the values in d.
  [[gnu::always_inline]] core::StereoFrame shape(core::StereoFrame in, const Derived& d, float gain) noexcept {
    const core::StereoFrame w = width_stage_.process(in, d.width);

    // Focus: the side signal's low band, subtracted at the full amount.
    const float side = (w.left - w.right) / 2.0f;
    focus_state_ = core::zero_if_not_normal(focus_state_ + focus_coef_ * (side - focus_state_));
    const float folded = d.amount * focus_state_;
    const float l2 = w.left - folded;
    const float r2 = w.right + folded;

    // Rotation, then balance and gain.
    const float l3 = l2 * d.cos - r2 * d.sin;
    const float r3 = r2 * d.cos + l2 * d.sin;
    return {d.left_factor * l3 * gain, d.right_factor * r3 * gain};
  }

  float sample_rate() const noexcept { return sample_rate_; }
  float strength_gain() const noexcept { return strength_gain_; }
  float focus_state() const noexcept { return focus_state_; }
  float focus_cutoff() const noexcept { return focus_cutoff_; }
  const WidthStage& width_stage() const noexcept { return width_stage_; }
  const Derived& derived() const noexcept { return derived_; }

 private:
  static constexpr float kTwoPi = 6.28318530717958647692f;
  static constexpr float kRadiansPerDegree = 0.017453292f;

  // v limited to [lo, hi]; NaN takes the neutral end: lo, or 0 for a range around 0.
  static float bounded(float v, float lo, float hi) noexcept {
    if (std::isnan(v)) return lo < 0.0f ? 0.0f : lo;
    return std::clamp(v, lo, hi);
  }

  float next_strength_gain(const ProcessorParams& p) const noexcept {
    const float target = p.strength == 0 ? 0.5f : p.strength == 1 ? 1.0f : 1.5f;
    return strength_gain_ + (target - strength_gain_) * strength_coef_;
  }
  bool derived_for(const ProcessorParams& p, float g) const noexcept {
    const Key& key = derived_.key;
    return g == key.g && p.width == key.width && p.focus == key.focus && p.rotation_deg == key.rotation &&
           p.balance == key.balance;
  }
  // The focus cut-off for a split: limited to 0.49 x the rate, NaN taking that limit.
  float split_cutoff(float split_hz) const noexcept {
    const float top = 0.49f * sample_rate_;
    return std::isnan(split_hz) ? top : std::min(split_hz, top);
  }
  void set_split(float split_hz) noexcept {
    const float cutoff = split_cutoff(split_hz);
    if (!(cutoff == focus_cutoff_)) {
      focus_cutoff_ = cutoff;
      focus_coef_ = 1.0f - std::exp(-kTwoPi * cutoff / sample_rate_);
    }
  }

  // Out of line and by value, so that the block loop keeps its state in registers; the sine
  // and cosine only when the angle moved.
  [[gnu::noinline]] static Derived derive(Derived previous, const ProcessorParams& p, float g) noexcept {
    Derived d = previous;
    d.key = {g, p.width, p.focus, p.rotation_deg, p.balance};
    d.width = bounded((p.width - 1.0f) * g + 1.0f, 0.0f, 3.0f);
    d.amount = bounded(p.focus * g, 0.0f, 1.0f);
    const float theta = bounded(p.rotation_deg * g, -90.0f, 90.0f) * kRadiansPerDegree;
    if (!(theta == d.theta)) {
      d.theta = theta;
      d.sin = theta == 0.0f ? 0.0f : std::sin(theta);
      d.cos = theta == 0.0f ? 1.0f : std::cos(theta);
    }
    const float beta = bounded(p.balance * g, -1.0f, 1.0f);
    d.left_factor = 1.0f - std::max(beta, 0.0f);
    d.right_factor = 1.0f + std::min(beta, 0.0f);
    return d;
  }

  WidthStage width_stage_;
  float sample_rate_;
  float focus_state_ = 0.0f;
  float focus_cutoff_ = std::numeric_limits<float>::quiet_NaN();
  float focus_coef_ = 0.0f;
  float strength_gain_ = 1.0f;
  float strength_coef_;
  Derived derived_;
};

class StereoProcessor {
 public:
  explicit StereoProcessor(float sample_rate);

  // Width stage, focus state and the dry line cleared (the crossfades restart at their
  // targets), the route back to stereo, the strength gain to 1. Coefficients stay.
  void reset() noexcept;

  core::StereoFrame process(core::StereoFrame in, const ProcessorParams& p) noexcept {
    return mix(wet_.process(in, p), in, p);
  }

  // process for each frame of a block with the same settings (in and out may be the same).
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::uint32_t frames, const ProcessorParams& p) noexcept {
    WetPath wet = wet_;
    std::uint32_t i = 0;
    // Frame by frame while the strength gain, a derived value or a crossfade still moves.
    for (; i < frames && !(wet.settled(p) && mix_settled(p)); ++i) {
      const core::StereoFrame in{in_left[i], in_right[i]};
      const core::StereoFrame y = mix(wet.process(in, p), in, p);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
    if (i < frames) {
      // Settled: the same derived values and mix for the rest of the block. The crossfades
      // step once (a step at their targets keeps them there, and marks the line as started);
      // the dry frame is the input, which the line would only hand back.
      const core::CrossfadeMix m = dry_.advance_mix(p.bypass, p.delta);
      const WetPath::Derived d = wet.derived();
      if (m.bypass == 0.0f && m.delta == 0.0f)
        settled_run<true>(wet, d, m, in_left, in_right, out_left, out_right, i, frames, p.gain);
      else
        settled_run<false>(wet, d, m, in_left, in_right, out_left, out_right, i, frames, p.gain);
    }
    wet_ = wet;
  }

  // The route for `mode` (5 and above: side); every route weight slews to its target by at
  // most 5 ms per full swing. w: a frame process returned.
  core::StereoFrame audition(core::StereoFrame w, std::uint64_t mode) noexcept {
    const auto route = static_cast<std::size_t>(std::min<std::uint64_t>(mode, kRouteCount - 1));
    // The weights sit on their targets: the sum of the slewing form reduces to the route.
    if (route == settled_route_) return routed(w, static_cast<Route>(route));
    bool settled = true;
    for (std::size_t i = 0; i < kRouteCount; ++i) {
      const float t = i == route ? 1.0f : 0.0f;
      float& r = route_weights_[i];
      r = std::fabs(t - r) <= route_step_ ? t : (t > r ? r + route_step_ : r - route_step_);
      settled = settled && r == t;
    }
    if (settled) settled_route_ = route;
    const auto& k = route_weights_;
    const float mid = (w.left + w.right) / 2.0f;
    const float side = (w.left - w.right) / 2.0f;
    // Mono and mid are the same signal; left plays L on both outputs, right R, side (L - R) / 2.
    const float left = k[0] * w.left + k[1] * mid + k[2] * w.left + k[3] * w.right + k[4] * mid + k[5] * side;
    const float right = k[0] * w.right + k[1] * mid + k[2] * w.left + k[3] * w.right + k[4] * mid + k[5] * side;
    return {core::zero_if_not_normal(left), core::zero_if_not_normal(right)};
  }

  // audition for each frame of a block (out may be w).
  void audition_block(const float* w_left, const float* w_right, float* out_left, float* out_right,
                      std::uint32_t frames, std::uint64_t mode) noexcept {
    std::uint32_t i = 0;
    for (; i < frames && settled_route_ != std::min<std::uint64_t>(mode, kRouteCount - 1); ++i) {
      const core::StereoFrame y = audition({w_left[i], w_right[i]}, mode);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
    // Settled: one route for the rest of the block, as a plain loop.
    const auto route = static_cast<Route>(settled_route_);
    for (; i < frames; ++i) {
      const core::StereoFrame y = routed({w_left[i], w_right[i]}, route);
      out_left[i] = y.left;
      out_right[i] = y.right;
    }
  }

  // ---- for tests and the plug-in
  float sample_rate() const noexcept { return wet_.sample_rate(); }
  float strength_gain() const noexcept { return wet_.strength_gain(); }
  float focus_state() const noexcept { return wet_.focus_state(); }
  float focus_cutoff() const noexcept { return wet_.focus_cutoff(); }
  const std::array<float, kRouteCount>& route_weights() const noexcept { return route_weights_; }
  const WidthStage& width_stage() const noexcept { return wet_.width_stage(); }
  const core::DelayLine& dry_line() const noexcept { return dry_; }

 private:
  // One route at full weight: stereo (L, R), mono and mid (L + R) / 2 on both, left L on
  // both, right R on both, side (L - R) / 2 on both.
  static core::StereoFrame routed(core::StereoFrame w, Route route) noexcept {
    float a = w.left, b = w.right;
    if (route == Route::Mono || route == Route::Mid) a = b = (w.left + w.right) / 2.0f;
    if (route == Route::Left) b = w.left;
    if (route == Route::Right) a = w.right;
    if (route == Route::Side) a = b = (w.left - w.right) / 2.0f;
    return {core::zero_if_not_normal(a), core::zero_if_not_normal(b)};
  }

  // Whether the crossfades sit on their targets for p (or jump there at the next step).
  bool mix_settled(const ProcessorParams& p) const noexcept {
    const core::CrossfadeMix m = dry_.mix();
    return m.bypass == (p.bypass ? 1.0f : 0.0f) && m.delta == (p.delta ? 1.0f : 0.0f);
  }

  // Frames [i, frames) at settled values. Wet only: the output rule at no bypass and no
  // delta, (wet - 0 x dry) x 1 + 0 x dry, is wet itself once flushed.
  template <bool WetOnly>
  static void settled_run(WetPath& wet, const WetPath::Derived& d, core::CrossfadeMix m, const float* in_left,
                          const float* in_right, float* out_left, float* out_right, std::uint32_t i,
                          std::uint32_t frames, float gain) noexcept {
    for (; i < frames; ++i) {
      const core::StereoFrame in{in_left[i], in_right[i]};
      const core::StereoFrame y = wet.shape(in, d, gain);
      if constexpr (WetOnly) {
        out_left[i] = core::zero_if_not_normal(y.left);
        out_right[i] = core::zero_if_not_normal(y.right);
      } else {
        out_left[i] = core::delay_output(y.left, in.left, m);
        out_right[i] = core::delay_output(y.right, in.right, m);
      }
    }
  }

  // The crossfades against the dry frame (the line holds no delay: it is the input).
  core::StereoFrame mix(core::StereoFrame wet, core::StereoFrame in, const ProcessorParams& p) noexcept {
    const core::StereoFrame dry = dry_.push(in);
    const core::CrossfadeMix m = dry_.advance_mix(p.bypass, p.delta);
    return {core::delay_output(wet.left, dry.left, m), core::delay_output(wet.right, dry.right, m)};
  }

  core::DelayLine dry_;
  WetPath wet_;
  std::array<float, kRouteCount> route_weights_{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float route_step_;
  std::size_t settled_route_ = 0;  // the route whose weights sit on their targets
};

}  // namespace brimholt::scope
