// The stereo image processor on its own, at 48 kHz and strength index 1 unless a case says
// otherwise: neutral transparency, the width, focus, rotation and balance stages against
// their definitions, the crossfades and audition routes, the strength fade and state that
// recovers from an overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "brimholt_scope/src/lib/stereo_processor.h"

namespace brimholt::scope {
namespace {

constexpr float kRate = 48000.0f;
using Frame = core::StereoFrame;

float noise(std::uint64_t n, std::uint32_t seed) {
  std::uint32_t s = static_cast<std::uint32_t>(n) * 2654435761u + seed * 97u + 12345u;
  s ^= s >> 13;
  s *= 1274126177u;
  s ^= s >> 16;
  return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
}
float sine(std::uint64_t n, double hz) {
  return static_cast<float>(
      std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / static_cast<double>(kRate)));
}
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Runs `frames` frames of `input` through process and audition(mode); returns the outputs.
std::vector<Frame> run(StereoProcessor& p, std::uint64_t frames, const std::function<Frame(std::uint64_t)>& input,
                       const ProcessorParams& params, std::uint64_t mode = 0) {
  std::vector<Frame> out;
  out.reserve(frames);
  for (std::uint64_t i = 0; i < frames; ++i) out.push_back(p.audition(p.process(input(i), params), mode));
  return out;
}

Frame stereo_noise(std::uint64_t n) { return {0.5f * noise(n, 1), 0.5f * noise(n, 2)}; }

double rms(const std::vector<float>& x) {
  double s = 0.0;
  for (float v : x) s += static_cast<double>(v) * static_cast<double>(v);
  return std::sqrt(s / static_cast<double>(x.size()));
}
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<double>(a[i]), y = static_cast<double>(b[i]);
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return ab / std::sqrt(aa * bb);
}

TEST(StereoProcessor, NeutralSettingsAreBitExactAndSubnormalsBecomeZero) {
  StereoProcessor p(kRate);
  const auto input = [](std::uint64_t n) {
    Frame f = stereo_noise(n);
    if (n % 97 == 5) f.left = std::numeric_limits<float>::denorm_min() * static_cast<float>(n % 7 + 1);
    if (n % 89 == 3) f.right = -std::numeric_limits<float>::denorm_min();
    if (n % 101 == 0) f.left = -0.0f;
    return f;
  };
  const std::vector<Frame> out = run(p, 20000, input, ProcessorParams{});
  for (std::uint64_t i = 0; i < out.size(); ++i) {
    const Frame in = input(i);
    ASSERT_TRUE(same_bits(out[i].left, std::isnormal(in.left) ? in.left : 0.0f)) << i;
    ASSERT_TRUE(same_bits(out[i].right, std::isnormal(in.right) ? in.right : 0.0f)) << i;
  }
}

// A pure side input (L = -R) passes the width stage as width x side: the effective width.
TEST(StereoProcessor, EffectiveWidthFollowsWidthAndStrength) {
  struct Case {
    std::uint64_t strength;
    float width;
    float effective;
  };
  for (const Case c : {Case{1, 0.0f, 0.0f}, Case{1, 0.5f, 0.5f}, Case{1, 2.0f, 2.0f}, Case{2, 2.0f, 2.5f},
                       Case{0, 0.0f, 0.5f}, Case{0, 2.0f, 1.5f}}) {
    SCOPED_TRACE("strength " + std::to_string(c.strength) + " width " + std::to_string(c.width));
    StereoProcessor p(kRate);
    ProcessorParams params;
    params.strength = c.strength;
    params.width = c.width;
    const auto side_only = [](std::uint64_t n) { return Frame{0.25f * noise(n, 3), -0.25f * noise(n, 3)}; };
    // The strength gain settles (its single-precision one-pole stops a few 1e-5 short).
    const std::vector<Frame> out = run(p, 24000, side_only, params);
    for (std::uint64_t i = 23000; i < 24000; ++i) {
      const float side = side_only(i).left;
      ASSERT_NEAR(out[i].left, c.effective * side, 5e-5f) << i;
      ASSERT_NEAR(out[i].right, -c.effective * side, 5e-5f) << i;
    }
  }
}

TEST(StereoProcessor, WidthZeroIsTheMidOnBothOutputs) {
  StereoProcessor p(kRate);
  ProcessorParams params;
  params.width = 0.0f;
  const std::vector<Frame> out = run(p, 4000, stereo_noise, params);
  for (std::uint64_t i = 0; i < out.size(); ++i) {
    const Frame in = stereo_noise(i);
    const float mid = (in.left + in.right) / 2.0f;
    ASSERT_NEAR(out[i].left, mid, 1e-7f) << i;
    ASSERT_NEAR(out[i].right, mid, 1e-7f) << i;
  }
}

TEST(StereoProcessor, AMonoInputAtWidthTwoGainsAnUncorrelatedSideAtTheMidsLevel) {
  StereoProcessor p(kRate);
  ProcessorParams params;
  params.width = 2.0f;
  const auto mono = [](std::uint64_t n) { return Frame{0.5f * noise(n, 4), 0.5f * noise(n, 4)}; };
  const std::vector<Frame> out = run(p, 96000, mono, params);
  std::vector<float> mid, side;
  for (std::uint64_t i = 48000; i < out.size(); ++i) {  // the 50 ms averages have settled
    mid.push_back((out[i].left + out[i].right) / 2.0f);
    side.push_back((out[i].left - out[i].right) / 2.0f);
  }
  EXPECT_NEAR(rms(side) / rms(mid), 1.0, 0.1);
  EXPECT_LT(std::fabs(correlation(side, mid)), 0.05);

  // At width 1 and below a mono input stays mono.
  for (float width : {1.0f, 0.5f}) {
    StereoProcessor q(kRate);
    params.width = width;
    for (const Frame& f : run(q, 4800, mono, params)) ASSERT_EQ(f.left, f.right);
  }
}

TEST(StereoProcessor, RotationBalanceAndDelta) {
  struct Case {
    const char* name;
    ProcessorParams params;
    std::function<Frame(Frame)> expected;
    float tolerance;
  };
  ProcessorParams rotate;
  rotate.rotation_deg = 90.0f;
  ProcessorParams balance_left_off;
  balance_left_off.balance = 1.0f;
  ProcessorParams balance_right_off;
  balance_right_off.balance = -1.0f;
  ProcessorParams delta;
  delta.delta = true;
  const Case cases[] = {
      // cos 90 degrees in single precision is not exactly 0.
      {"rotation 90", rotate,
       [](Frame f) {
         return Frame{-f.right, f.left};
       },
       1e-6f},
      {"balance 1", balance_left_off,
       [](Frame f) {
         return Frame{0.0f, f.right};
       },
       0.0f},
      {"balance -1", balance_right_off,
       [](Frame f) {
         return Frame{f.left, 0.0f};
       },
       0.0f},
      {"delta, neutral", delta,
       [](Frame) {
         return Frame{0.0f, 0.0f};
       },
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StereoProcessor p(kRate);
    const std::vector<Frame> out = run(p, 4800, stereo_noise, c.params);
    for (std::uint64_t i = 0; i < out.size(); ++i) {
      const Frame want = c.expected(stereo_noise(i));
      ASSERT_NEAR(out[i].left, want.left, c.tolerance) << i;
      ASSERT_NEAR(out[i].right, want.right, c.tolerance) << i;
    }
  }
}

// Focus 1 at a 150 Hz split: the side signal's low band folds to the centre, the high band
// stays; a split above 0.49 x the rate is limited to it.
TEST(StereoProcessor, FocusRemovesTheSideBelowTheSplitAndKeepsItAbove) {
  struct Case {
    double hz;
    double low, high;  // bounds of the side's output / input RMS
  };
  for (const Case c : {Case{10.0, 0.0, 0.1}, Case{5000.0, 0.95, 1.01}}) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz");
    StereoProcessor p(kRate);
    ProcessorParams params;
    params.focus = 1.0f;
    const auto side_sine = [&](std::uint64_t n) { return Frame{0.5f * sine(n, c.hz), -0.5f * sine(n, c.hz)}; };
    const std::vector<Frame> out = run(p, 192000, side_sine, params);
    std::vector<float> side_in, side_out;
    for (std::uint64_t i = 96000; i < out.size(); ++i) {
      side_in.push_back(side_sine(i).left);
      side_out.push_back((out[i].left - out[i].right) / 2.0f);
    }
    const double ratio = rms(side_out) / rms(side_in);
    EXPECT_GE(ratio, c.low);
    EXPECT_LE(ratio, c.high);
  }
  StereoProcessor p(kRate);
  ProcessorParams params;
  params.split_hz = 30000.0f;
  p.process({0.1f, 0.2f}, params);
  EXPECT_EQ(p.focus_cutoff(), 0.49f * kRate);
}

TEST(StereoProcessor, BypassReachesTheDryInputAndTheRouteStereoIn240Frames) {
  StereoProcessor p(kRate);
  ProcessorParams engaged;
  engaged.width = 0.0f;
  run(p, 4800, stereo_noise, engaged, 4);  // mid route, settled
  ProcessorParams bypassed = engaged;
  bypassed.bypass = true;
  std::vector<Frame> out;
  for (std::uint64_t i = 4800; i < 4800 + 480; ++i) out.push_back(p.audition(p.process(stereo_noise(i), bypassed), 0));
  for (std::uint64_t k = 0; k < out.size(); ++k) {
    const Frame in = stereo_noise(4800 + k);
    if (k < 230) {
      ASSERT_FALSE(out[k].left == in.left && out[k].right == in.right) << k;
    } else if (k >= 240) {  // after 240 bypassed frames
      ASSERT_EQ(out[k].left, in.left) << k;
      ASSERT_EQ(out[k].right, in.right) << k;
    }
  }
}

TEST(StereoProcessor, AuditionRoutesSlewIn5ms) {
  struct Case {
    Route route;
    std::function<Frame(Frame)> expected;
  };
  const auto mid = [](Frame f) { return (f.left + f.right) / 2.0f; };
  const Case cases[] = {
      {Route::Mono,
       [&](Frame f) {
         return Frame{mid(f), mid(f)};
       }},
      {Route::Left,
       [](Frame f) {
         return Frame{f.left, f.left};
       }},
      {Route::Right,
       [](Frame f) {
         return Frame{f.right, f.right};
       }},
      {Route::Mid,
       [&](Frame f) {
         return Frame{mid(f), mid(f)};
       }},
      {Route::Side,
       [](Frame f) {
         return Frame{(f.left - f.right) / 2.0f, (f.left - f.right) / 2.0f};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.route));
    StereoProcessor p(kRate);
    const std::vector<Frame> out = run(p, 480, stereo_noise, ProcessorParams{}, static_cast<std::uint64_t>(c.route));
    const Frame halfway = c.expected(stereo_noise(119));
    EXPECT_FALSE(out[119].left == halfway.left && out[119].right == halfway.right) << "still slewing";
    EXPECT_FLOAT_EQ(p.route_weights()[static_cast<std::size_t>(c.route)], 1.0f);
    for (std::uint64_t i = 240; i < out.size(); ++i) {
      const Frame want = c.expected(stereo_noise(i));
      ASSERT_FLOAT_EQ(out[i].left, want.left) << i;
      ASSERT_FLOAT_EQ(out[i].right, want.right) << i;
    }
  }
  // A mode above 5 is the side route.
  StereoProcessor p(kRate);
  run(p, 480, stereo_noise, ProcessorParams{}, 9);
  EXPECT_EQ(p.route_weights()[5], 1.0f);
}

TEST(StereoProcessor, StrengthFadesInOver20msAfterAReset) {
  for (const auto& [strength, target] : {std::pair{0u, 0.5f}, std::pair{2u, 1.5f}}) {
    StereoProcessor p(kRate);
    ProcessorParams params;
    params.strength = strength;
    run(p, 9600, stereo_noise, params);
    EXPECT_NEAR(p.strength_gain(), target, 1e-4f);
    p.reset();
    EXPECT_EQ(p.strength_gain(), 1.0f);
    run(p, 960, stereo_noise, params);  // one time constant
    EXPECT_NEAR(p.strength_gain(), target + (1.0f - target) * std::exp(-1.0f), 2e-3f);
  }
}

// Samples far beyond any audio level overflow the averages; the state is cleared instead of
// sticking at infinity or NaN, and normal audio afterwards is processed normally.
TEST(StereoProcessor, StateRecoversFromAnOverflow) {
  ProcessorParams params;
  params.width = 2.0f;
  params.focus = 0.5f;
  params.rotation_deg = 20.0f;
  StereoProcessor p(kRate);
  run(p, 4800, stereo_noise, params);
  run(
      p, 64,
      [](std::uint64_t) {
        return Frame{3e38f, -3e38f};
      },
      params);
  const std::vector<Frame> out = run(p, 48000, stereo_noise, params);
  EXPECT_TRUE(std::isfinite(p.width_stage().mid_power()));
  EXPECT_TRUE(std::isfinite(p.focus_state()));
  std::vector<float> left;
  for (std::uint64_t i = 24000; i < out.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[i].left) && std::isfinite(out[i].right)) << i;
    left.push_back(out[i].left);
  }
  EXPECT_GT(rms(left), 0.1);
}

// At a rate of a few kilohertz the 900 Hz all-pass would lie above Nyquist; its frequency is
// limited below it, so the synthesised width stays stable and bounded.
TEST(StereoProcessor, TheAllPassesStayStableAtVeryLowRates) {
  for (float rate : {1000.0f, 1500.0f, 22050.0f}) {
    SCOPED_TRACE(rate);
    StereoProcessor p(rate);
    EXPECT_LT(std::fabs(p.width_stage().high_coefficient()), 1.0f);
    EXPECT_LT(std::fabs(p.width_stage().low_coefficient()), 1.0f);
    ProcessorParams params;
    params.width = 2.0f;
    const auto mono = [](std::uint64_t n) { return Frame{0.5f * noise(n, 6), 0.5f * noise(n, 6)}; };
    for (const Frame& f : run(p, static_cast<std::uint64_t>(rate) * 4, mono, params)) {
      ASSERT_LT(std::fabs(f.left), 20.0f);
      ASSERT_LT(std::fabs(f.right), 20.0f);
    }
  }
}

// A block at one setting gives the bits of the same frames one by one, from a reset through
// the strength fade and the crossfades to the settled run, and on after a change of setting.
TEST(StereoProcessor, BlocksGiveTheBitsOfSingleFrames) {
  ProcessorParams heavy;
  heavy.strength = 2;
  heavy.width = 2.0f;
  heavy.focus = 1.0f;
  heavy.rotation_deg = 30.0f;
  heavy.balance = 0.25f;
  heavy.gain = 0.708f;
  ProcessorParams narrow;
  narrow.strength = 0;
  narrow.width = 0.3f;
  narrow.balance = -0.5f;
  narrow.split_hz = 50000.0f;  // above the limit
  struct Case {
    const char* name;
    ProcessorParams first, second;
  };
  std::vector<Case> cases{{"heavy then neutral", heavy, ProcessorParams{}}, {"narrow then heavy", narrow, heavy}};
  ProcessorParams bypassed = heavy;
  bypassed.bypass = true;
  cases.push_back({"heavy then bypassed", heavy, bypassed});
  ProcessorParams delta = heavy;
  delta.delta = true;
  cases.push_back({"delta then heavy", delta, heavy});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StereoProcessor single(kRate), blocks(kRate);
    // Long enough for the strength gain to settle (some 9000 frames) at each setting.
    std::vector<float> in_l(24000), in_r(24000), out_l(24000), out_r(24000);
    for (std::size_t i = 0; i < in_l.size(); ++i) {
      const Frame f = stereo_noise(i);
      in_l[i] = f.left;
      in_r[i] = f.right;
    }
    for (std::uint32_t start = 0, n = 1; start < in_l.size(); start += n, n = n * 3 % 700 + 1) {
      n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(in_l.size()) - start);
      const ProcessorParams& p = start < 12000 ? c.first : c.second;
      blocks.process_block(&in_l[start], &in_r[start], &out_l[start], &out_r[start], n, p);
      for (std::uint32_t i = start; i < start + n; ++i) {
        const Frame y = single.process({in_l[i], in_r[i]}, p);
        ASSERT_TRUE(same_bits(y.left, out_l[i]) && same_bits(y.right, out_r[i])) << "frame " << i;
      }
    }
  }
}

}  // namespace
}  // namespace brimholt::scope
