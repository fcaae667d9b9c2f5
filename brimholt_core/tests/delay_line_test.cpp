// Dry-path delay line: delays, the crossfade steps in single precision, reset and the
// output rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "brimholt_core/src/delay/delay_line.h"

namespace brimholt::core {
namespace {

StereoFrame frame(float v) { return {v, -v}; }

TEST(DelayLine, MaxDelayZeroReturnsTheInput) {
  DelayLine d(48000.0f, 0);
  EXPECT_EQ(d.max_delay(), 0u);
  for (float v : {1.0f, -2.5f, std::numeric_limits<float>::quiet_NaN(), 3.0f}) {
    const StereoFrame out = d.push(frame(v));
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(out.left));
    } else {
      EXPECT_EQ(out.left, v);
      EXPECT_EQ(out.right, -v);
    }
  }
}

TEST(DelayLine, DelaysByTheSetAmountAndClampsToMax) {
  struct Case {
    std::uint64_t max_delay, delay, expected;
  };
  for (const Case c : {Case{3, 3, 3}, Case{3, 1, 1}, Case{3, 0, 0}, Case{3, 10, 3}, Case{5, 99, 5}}) {
    DelayLine d(48000.0f, c.max_delay);
    EXPECT_EQ(d.delay(), c.max_delay);  // created at its maximum
    d.set_delay(c.delay);
    for (int i = 1; i <= 20; ++i) {
      const StereoFrame out = d.push(frame(static_cast<float>(i)));
      const float expected =
          i > static_cast<int>(c.expected) ? static_cast<float>(i - static_cast<int>(c.expected)) : 0.0f;
      ASSERT_EQ(out.left, expected) << "max " << c.max_delay << " delay " << c.delay << " call " << i;
      ASSERT_EQ(out.right, -expected);
    }
  }
}

// Calls after a switch until the mix reaches its target.
int calls_to_reach(DelayLine& d, bool bypass_target) {
  for (int call = 1; call < 100000; ++call) {
    const CrossfadeMix m = d.advance_mix(bypass_target, false);
    if (m.bypass == (bypass_target ? 1.0f : 0.0f)) return call;
  }
  return -1;
}

TEST(DelayLine, BypassFadeLengthInSinglePrecision) {
  struct Case {
    float rate;
    int calls;
  };
  for (const Case c : {Case{48000.0f, 241}, Case{44100.0f, 221}}) {
    DelayLine d(c.rate, 0);
    EXPECT_EQ(d.advance_mix(false, false).bypass, 0.0f);  // primes at off
    EXPECT_EQ(calls_to_reach(d, true), c.calls) << c.rate;
    EXPECT_EQ(d.mix().bypass, 1.0f);
  }
}

TEST(DelayLine, CrossfadeStep) {
  struct Case {
    float rate, step;
  };
  for (const Case c :
       {Case{48000.0f, 1.0f / 240.0f}, Case{44100.0f, 1.0f / 221.0f}, Case{1000.0f, 0.2f}, Case{10.0f, 0.2f},
        Case{std::numeric_limits<float>::quiet_NaN(), 0.2f}, Case{96000.0f, 1.0f / 480.0f}}) {
    EXPECT_EQ(DelayLine(c.rate, 0).crossfade_step(), c.step) << c.rate;
  }
}

TEST(DelayLine, SwitchBackMidFadeReversesFromThePosition) {
  DelayLine d(48000.0f, 0);
  d.advance_mix(false, false);
  float at = 0.0f;
  for (int i = 0; i < 100; ++i) at = d.advance_mix(true, false).bypass;
  const float back = d.advance_mix(false, false).bypass;
  EXPECT_EQ(back, at - d.crossfade_step());
  const int rest = calls_to_reach(d, false);  // about the 100 steps it came
  EXPECT_GE(rest, 99);
  EXPECT_LE(rest, 100);
  // Bypass and delta move independently, fading together.
  const CrossfadeMix both = d.advance_mix(true, true);
  EXPECT_EQ(both.bypass, d.crossfade_step());
  EXPECT_EQ(both.delta, d.crossfade_step());
}

TEST(DelayLine, FirstStepAfterCreationOrResetJumps) {
  DelayLine d(48000.0f, 4);
  const CrossfadeMix first = d.advance_mix(true, true);
  EXPECT_EQ(first.bypass, 1.0f);
  EXPECT_EQ(first.delta, 1.0f);
  for (int i = 0; i < 10; ++i) d.push(frame(5.0f));
  d.advance_mix(false, false);  // fading away from 1
  d.reset();
  EXPECT_EQ(d.delay(), 4u);
  const CrossfadeMix after = d.advance_mix(true, false);
  EXPECT_EQ(after.bypass, 1.0f);
  EXPECT_EQ(after.delta, 0.0f);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d.push(frame(7.0f)).left, i < 4 ? 0.0f : 7.0f);  // ring cleared
}

TEST(DelayLine, OutputRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float wet, dry, bypass, delta, expected;
  };
  for (const Case c : {
           Case{0.8f, 0.5f, 0.0f, 0.0f, 0.8f},    // processed
           Case{0.8f, 0.5f, 1.0f, 0.0f, 0.5f},    // bypassed: aligned dry
           Case{0.8f, 0.5f, 0.0f, 1.0f, 0.3f},    // delta: wet minus dry
           Case{0.8f, 0.5f, 1.0f, 1.0f, 0.5f},    // bypass wins over delta
           Case{0.8f, 0.5f, 0.5f, 0.0f, 0.65f},   // half-way bypass fade
           Case{0.5f, 0.5f, 0.0f, 1.0f, 0.0f},    // exact null
           Case{1e-39f, 0.0f, 0.0f, 0.0f, 0.0f},  // subnormal result
           Case{nan, 0.5f, 0.0f, 0.0f, 0.0f},     // not a number
           Case{inf, 0.5f, 0.0f, 0.0f, 0.0f},     // infinite
       }) {
    EXPECT_FLOAT_EQ(delay_output(c.wet, c.dry, {c.bypass, c.delta}), c.expected)
        << c.wet << " " << c.dry << " " << c.bypass << " " << c.delta;
  }
}

}  // namespace
}  // namespace brimholt::core
