// The sub product's signal engine. Per channel it extracts the bass with a low-pass at the
// cutoff, drives it through a scaled tanh saturator (k = 1 + 4 * drive, s = tanh(k b) / k),
// forms a harmonic layer from what the drive changed plus a second-harmonic (2 s^2) and a
// third-harmonic (4 s^3 - 3 s) polynomial of the driven signal, removes the layer's DC with a
// 10 Hz high-pass and adds it, scaled by the amount, to the untouched input sample.
//
// Samples that are not normal finite numbers enter the filters as 0, and every filter output
// and memory that is not a normal finite number is set to 0: the filters never hold a NaN, an
// infinity or a subnormal, and decay to exactly 0 in silence. The raw input still goes to the
// output sum as it came (the plug-in flushes what it delivers).
//
// Construction: [main thread, not processing]. process and clear: [audio thread], noexcept,
// no allocation, no locks.
#pragma once

#include <array>
#include <cmath>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/portable_tanh.h"

namespace brimholt::sub {

struct HarmonicSettings {
  float cutoff_hz = 120.0f;
  float drive = 0.25f;
  float second = 0.3f;
  float third = 0.2f;
  float amount = 0.5f;
};

// The per-sample values the editor's detector lanes show, in lane order.
struct HarmonicTaps {
  enum Index : std::size_t { kInputLeft = 0, kBassLeft = 1, kHarmonicsLeft = 2, kOutputLeft = 3 };
  std::array<float, 6> values{};  // the last two always 0
};

struct StereoPair {
  float left = 0.0f;
  float right = 0.0f;
};

class HarmonicGenerator {
 public:
  // The extraction and DC filters' Q (exactly 0.707 in single precision).
  static constexpr float kQ = 0.707f;
  static constexpr float kDcCutoffHz = 10.0f;

  // The filters in their record order.
  enum Filter : std::size_t { kLowPassLeft = 0, kLowPassRight = 1, kHighPassLeft = 2, kHighPassRight = 3 };

  // Every filter a pass-through with no design remembered, so the first process designs all
  // four; taps 0.
  explicit HarmonicGenerator(float sample_rate_hz) noexcept;

  // One stereo sample; updates the filter memories and the taps.
  StereoPair process(StereoPair x, const HarmonicSettings& s) noexcept {
    const float k = 1.0f + 4.0f * s.drive;
    ChannelResult l = channel(x.left, s, k, filters_[kLowPassLeft], filters_[kHighPassLeft]);
    ChannelResult r = channel(x.right, s, k, filters_[kLowPassRight], filters_[kHighPassRight]);
    taps_.values = {x.left, l.bass, l.harmonics, l.output, 0.0f, 0.0f};
    return {l.output, r.output};
  }

  // Filter memories and taps to 0; coefficients and remembered designs stay.
  void clear() noexcept;

  // The plug-in puts the delivered left sample in the output tap before pushing the taps.
  void set_delivered_output(float left) noexcept { taps_.values[HarmonicTaps::kOutputLeft] = left; }

  const HarmonicTaps& taps() const noexcept { return taps_; }
  const std::array<core::BiquadCoefficients, 4>& filters() const noexcept { return filters_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  struct ChannelResult {
    float bass;
    float harmonics;
    float output;
  };

  ChannelResult channel(float x, const HarmonicSettings& s, float k, core::BiquadCoefficients& lp,
                        core::BiquadCoefficients& hp) const noexcept {
    lp.set(core::BiquadShape::LowPass, s.cutoff_hz, 0.0f, kQ, sample_rate_);
    hp.set(core::BiquadShape::HighPass, kDcCutoffHz, 0.0f, kQ, sample_rate_);
    const float u = core::zero_if_not_normal(x);
    const float b = core::biquad_step_flushed(lp, u);
    const float driven = core::portable_tanh(k * b) / k;
    const float layer = (driven - b) + s.second * (2.0f * driven * driven) +
                        s.third * (4.0f * driven * driven * driven - 3.0f * driven);
    const float h = core::biquad_step_flushed(hp, core::zero_if_not_normal(layer));
    return {b, h, x + s.amount * h};
  }

  std::array<core::BiquadCoefficients, 4> filters_{};
  float sample_rate_;
  HarmonicTaps taps_;
};

}  // namespace brimholt::sub
