// The null engine: exact cancellation, alignment on either path with its crossfades, the
// delay clamp, a change arriving during a crossfade, polarity and gain, the RMS windows,
// an absent reference, bad samples and reset.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "brimholt_null/src/dsp/engine/null_engine.h"

namespace brimholt::null {
namespace {

using core::StereoFrame;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Deterministic noise in [-0.5, 0.5), different per seed.
std::vector<StereoFrame> noise(std::size_t n, std::uint32_t seed) {
  std::vector<StereoFrame> x(n);
  // Unsigned arithmetic wraps by definition, so the sequence is the same on every platform. Adding
  // 1 gives seed 0 a non-zero state; from zero the shifts and xors below would yield zeros for
  // ever.
  std::uint32_t s = seed * 2654435761u + 1u;
  auto next = [&] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The top 24 bits fit a float exactly. Dividing by 2^23 gives [0, 2), subtracting 1 gives [-1,
    // 1), and halving gives [-0.5, 0.5).
    return 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  };
  for (auto& f : x) {
    // Both channels draw from one stream in turn, so left and right differ and a swap of channels
    // would show.
    f.left = next();
    f.right = next();
  }
  return x;
}

// The signal delayed by k frames, silence before its start.
std::vector<StereoFrame> delayed(const std::vector<StereoFrame>& x, std::size_t k) {
  std::vector<StereoFrame> y(x.size());
  // With k at or beyond the length the loop does not run, and the result is all silence.
  for (std::size_t i = k; i < x.size(); ++i) y[i] = x[i - k];
  return y;
}

// A reference per frame: the frame itself, or absent.
using Reference = std::vector<std::optional<StereoFrame>>;
Reference present(const std::vector<StereoFrame>& x) { return Reference(x.begin(), x.end()); }

// Runs the engine over the frames with the settings a function gives for each frame.
struct Trace {
  // Entry i of each vector is the state after frame i has been processed.
  std::vector<StereoFrame> residual;
  std::vector<float> rms;
  std::vector<Probes> probes;
};
Trace run(NullEngine& e, const std::vector<StereoFrame>& main, const Reference& reference,
          const std::function<NullSettings(std::size_t)>& settings) {
  Trace out;
  for (std::size_t i = 0; i < main.size(); ++i) {
    // The settings function is called before process_frame starts, so it can look at the engine as
    // it stood before frame i. The engine is not reset here: a second run on the same engine
    // continues from the first. The reference must be at least as long as main, as the index is
    // not checked.
    out.residual.push_back(e.process_frame(main[i], reference[i], settings(i)));
    out.rms.push_back(e.rms());
    out.probes.push_back(e.probes());
  }
  return out;
}
Trace run(NullEngine& e, const std::vector<StereoFrame>& main, const Reference& reference, const NullSettings& s) {
  return run(e, main, reference, [&](std::size_t) { return s; });
}

// Comparing bits is stricter than ==: it tells -0 from +0, and equal NaN patterns count as equal.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(const Trace& a, const Trace& b) {
  // The loop runs over a's length and the sizes are compared only at the end, so b must not be
  // shorter than a. Probes are not compared.
  for (std::size_t i = 0; i < a.residual.size(); ++i) {
    if (!same_bits(a.residual[i].left, b.residual[i].left) || !same_bits(a.residual[i].right, b.residual[i].right) ||
        !same_bits(a.rms[i], b.rms[i]))
      return false;
  }
  return a.residual.size() == b.residual.size();
}

// Frames until a 5 ms ramp of step 1 / (0.005 * rate), accumulated in single precision from
// 0, reaches 1.
std::size_t ramp_frames(float rate) {
  // The sum is stepped rather than computed as 0.005 * rate, because rounding decides the count.
  // At 48 kHz the step is 1/240, and whether the 240th addition reaches 1 or falls just short
  // depends on the accumulated error.
  const float step = 1.0f / (0.005f * rate);
  float x = 0.0f;
  std::size_t n = 0;
  while (x < 1.0f) {
    // The cap makes the last value exactly 1, which also ends the loop.
    x = std::min(x + step, 1.0f);
    ++n;
  }
  return n;
}

TEST(NullEngine, IdenticalInputsCancelExactly) {
  struct Case {
    float rate;
    std::int32_t delay_target;
  };
  for (const Case c : {Case{48000.0f, 0}, Case{44100.0f, 1}, Case{192000.0f, 0}, Case{22050.0f, 1}}) {
    NullEngine e(c.rate);
    // A quarter of a second covers two complete RMS windows of 100 ms, so the zero RMS is checked
    // after real publications and not just at its initial value.
    const auto x = noise(static_cast<std::size_t>(c.rate * 0.25f), 3);
    // In this order the settings hold the reference gain in dB first, and the delay in frames, the
    // mode and the delayed path in the last three places. With a delay of 0 there is nothing to
    // crossfade, so the null must hold from the first frame, whichever path is chosen.
    const Trace r = run(e, x, present(x), NullSettings{0.0f, 0.0f, 0, 0, c.delay_target});
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(r.residual[i].left, 0.0f) << c.rate << " frame " << i;
      ASSERT_EQ(r.residual[i].right, 0.0f) << c.rate << " frame " << i;
      ASSERT_EQ(r.rms[i], 0.0f);
    }
    EXPECT_GT(e.rms_window(), 0u);
  }
}

TEST(NullEngine, DelayedMainPathNullsAReferenceThatLagsByTheDelay) {
  struct Case {
    float rate;
    std::int32_t k;
  };
  for (const Case c :
       {Case{48000.0f, 1}, Case{48000.0f, 37}, Case{44100.0f, 480}, Case{48000.0f, 4096}, Case{96000.0f, 2000}}) {
    NullEngine e(c.rate);
    const std::size_t k = static_cast<std::size_t>(c.k);
    // From this frame on the crossfade has ended and the ring holds at least k frames of real
    // signal. The strict equality below would fail inside the ramp, where the undelayed tap still
    // contributes.
    const std::size_t settled = ramp_frames(c.rate) + k;
    const auto main = noise(settled + 6000, 11);
    const Trace r = run(e, main, present(delayed(main, k)), NullSettings{0.0f, 0.0f, c.k, 0, 1});
    // Before the crossfade is through, the residual is not a null yet.
    double early = 0.0;
    // A new engine starts at delay 0, so early in the ramp most of the main signal is still
    // undelayed and does not match the late reference. Without this check, an engine that jumped
    // to the new delay would pass.
    for (std::size_t i = 0; i < ramp_frames(c.rate) / 2; ++i)
      early += static_cast<double>(std::fabs(r.residual[i].left));
    EXPECT_GT(early, 0.1) << "k " << c.k;
    for (std::size_t i = settled; i < main.size(); ++i) {
      ASSERT_EQ(r.residual[i].left, 0.0f) << "k " << c.k << " frame " << i;
      ASSERT_EQ(r.residual[i].right, 0.0f) << "k " << c.k << " frame " << i;
    }
    EXPECT_EQ(e.current_delay(), c.k);
  }
}

TEST(NullEngine, DelayedReferencePathNullsAMainThatLags) {
  NullEngine e(48000.0f);
  const auto reference = noise(9000, 5);
  const auto main = delayed(reference, 300);
  // The mirror image of the test above: target 0 puts the 300 frames on the reference, since here
  // main is the late one.
  const Trace r = run(e, main, present(reference), NullSettings{0.0f, 0.0f, 300, 0, 0});
  // Only frames after the fade from delay 0 to 300 are checked, with a further 300 to fill the
  // ring.
  for (std::size_t i = ramp_frames(48000.0f) + 300; i < main.size(); ++i) {
    ASSERT_EQ(r.residual[i].left, 0.0f) << i;
    ASSERT_EQ(r.residual[i].right, 0.0f) << i;
  }
}

TEST(NullEngine, DelaySettingIsClampedToTheRing) {
  struct Case {
    std::int32_t setting, acts_as;
  };
  for (const Case c : {Case{5000, 4096}, Case{-3, 0}, Case{std::numeric_limits<std::int32_t>::max(), 4096},
                       Case{std::numeric_limits<std::int32_t>::min(), 0}}) {
    for (std::int32_t target : {0, 1}) {
      // The two inputs are unrelated noise, so the residual never settles to silence and a delay
      // wrong by even one frame would change its bits. 12000 frames leave room for the full 4096
      // to be read back.
      const auto main = noise(12000, 21);
      const auto reference = present(noise(12000, 22));
      NullEngine a(48000.0f);
      NullEngine b(48000.0f);
      const Trace ra = run(a, main, reference, NullSettings{-2.0f, 0.0f, c.setting, 0, target});
      const Trace rb = run(b, main, reference, NullSettings{-2.0f, 0.0f, c.acts_as, 0, target});
      // An out-of-range setting must match the limit in every bit, through the crossfade as well
      // as after it.
      EXPECT_TRUE(same_bits(ra, rb)) << c.setting << " target " << target;
      EXPECT_EQ(a.current_delay(), c.acts_as);
    }
  }
}

// With a ramp as the main signal and no reference, the residual of the delayed Main path is
// n minus the delay the taps read: the crossfade shows as the implied delay moving.
TEST(NullEngine, ADelayChangeDuringACrossfadeWaitsForItToFinish) {
  constexpr float kRate = 48000.0f;
  const std::size_t fade = ramp_frames(kRate);  // 241
  constexpr std::size_t kFirst = 1000;          // 0 -> 100
  constexpr std::size_t kSecond = kFirst + 96;  // 2 ms later: -> 200
  NullEngine e(kRate);
  std::vector<StereoFrame> main(4000);
  // Whole numbers of this size are exact in a float, so outside the fades the implied delay comes
  // out without rounding. For example, a residual of 1900 at frame 2000 means a delay of 100.
  for (std::size_t i = 0; i < main.size(); ++i) main[i] = {static_cast<float>(i), -static_cast<float>(i)};
  // Every entry is an empty optional, so nothing is subtracted and the residual is the main path
  // alone.
  const Reference none(main.size());
  std::vector<std::int32_t> previous, current;
  const Trace r = run(e, main, none, [&](std::size_t i) {
    // Recorded before the frame is processed, so entry i is the state left by frame i - 1.
    previous.push_back(e.previous_delay());
    current.push_back(e.current_delay());
    return NullSettings{0.0f, 0.0f, i < kFirst ? 0 : (i < kSecond ? 100 : 200), 0, 1};
  });
  // One more entry after the last frame, so that index i + 1 means "after frame i" for every i.
  previous.push_back(e.previous_delay());
  current.push_back(e.current_delay());
  auto implied = [&](std::size_t i) { return static_cast<double>(i) - static_cast<double>(r.residual[i].left); };

  for (std::size_t i = 0; i < kFirst; ++i) ASSERT_EQ(implied(i), 0.0) << i;
  // The first crossfade runs its full length, the second setting notwithstanding.
  for (std::size_t i = kFirst; i < kFirst + fade - 1; ++i) {
    // The setting changes to 200 at frame 1096, well inside this range, yet the engine must go on
    // heading for 100. Retargeting in mid-fade would make the output jump.
    ASSERT_EQ(current[i + 1], 100) << i;
    ASSERT_GT(implied(i), 0.0) << i;
    ASSERT_LT(implied(i), 100.0) << i;
    // The mix may only move towards the new delay. The small allowance covers single-precision
    // rounding in the mix.
    ASSERT_GE(implied(i) + 1e-3, implied(i - 1)) << i;
  }
  // The first fade occupies the frames from kFirst to second_start - 1, and the waiting setting is
  // taken up on the very next frame.
  const std::size_t second_start = kFirst + fade;
  EXPECT_NEAR(implied(second_start - 1), 100.0, 1e-3);
  // Index second_start + 1 is the state after frame second_start: the old target has become the
  // starting point.
  EXPECT_EQ(previous[second_start + 1], 100);
  EXPECT_EQ(current[second_start + 1], 200);
  for (std::size_t i = second_start; i < second_start + fade - 1; ++i) {
    ASSERT_GT(implied(i), 100.0) << i;
    ASSERT_LT(implied(i), 200.0) << i;
  }
  for (std::size_t i = second_start + fade; i < main.size(); ++i) ASSERT_NEAR(implied(i), 200.0, 1e-3) << i;
  // Half way through, the taps are mixed in proportion.
  EXPECT_NEAR(implied(kFirst + 119), 50.0, 0.5);
  // This is the 120th frame of the second fade, so the mix is 120/240 = 0.5 and the delay 100 +
  // 0.5 * 100 = 150. One frame moves it by about 0.42, so the tolerance allows an error of one
  // frame but not two.
  EXPECT_NEAR(implied(second_start + 119), 150.0, 0.5);
}

TEST(NullEngine, SwitchingTheDelayedPathRampsBothPaths) {
  constexpr float kRate = 48000.0f;
  constexpr std::int32_t kDelay = 50;
  constexpr std::size_t kSwitch = 2000;
  const std::size_t fade = ramp_frames(kRate);
  std::vector<StereoFrame> main(kSwitch + 1000);
  Reference reference(main.size());
  for (std::size_t i = 0; i < main.size(); ++i) {
    const float n = static_cast<float>(i);
    main[i] = {n, n};
    // The reference is the same ramp raised by 10000, so each probe shows which signal it carries
    // as well as how late it is.
    reference[i] = StereoFrame{10000.0f + n, 10000.0f + n};
  }
  NullEngine e(kRate);
  std::vector<float> selector;
  const Trace r = run(e, main, reference, [&](std::size_t i) {
    // The delay stays at 50 throughout and only the target changes, so after the initial fade the
    // selector is all that moves.
    return NullSettings{0.0f, 0.0f, kDelay, 0, i < kSwitch ? 0 : 1};
  });
  // Selector after every frame, replayed: the first frame set it at once.
  NullEngine replay(kRate);
  // Trace does not keep the selector, so a second engine gets the same frames and settings and is
  // read after each one.
  for (std::size_t i = 0; i < main.size(); ++i) {
    replay.process_frame(main[i], reference[i], NullSettings{0.0f, 0.0f, kDelay, 0, i < kSwitch ? 0 : 1});
    selector.push_back(replay.path_selector());
  }
  EXPECT_EQ(selector[0], 0.0f);
  EXPECT_EQ(selector[kSwitch - 1], 0.0f);
  EXPECT_GT(selector[kSwitch], 0.0f);
  EXPECT_LT(selector[kSwitch + fade - 3], 1.0f);
  // The end value must be exactly 1: any remainder would leave a trace of the undelayed signal in
  // the mix.
  EXPECT_EQ(selector[kSwitch + fade], 1.0f);

  const auto& before = r.probes[kSwitch - 1];
  // With target 0, main passes straight through while the reference is 50 frames late: at frame
  // 1999 the probes read 1999 and 10000 + 1949.
  EXPECT_EQ(before[kAlignedMainLeft], static_cast<float>(kSwitch - 1));
  EXPECT_EQ(before[kAlignedReferenceLeft], 10000.0f + static_cast<float>(kSwitch - 1 - kDelay));
  const std::size_t half = kSwitch + 119;  // selector 0.5
  const float n = static_cast<float>(half);
  // Half way, each path is an equal mix of its direct and delayed signal, so both appear 25 frames
  // late. At frame 2119 main reads 2094 and the reference 12094.
  EXPECT_NEAR(r.probes[half][kAlignedMainLeft], n - kDelay * 0.5f, 0.05f);
  EXPECT_NEAR(r.probes[half][kAlignedMainRight], n - kDelay * 0.5f, 0.05f);
  EXPECT_NEAR(r.probes[half][kAlignedReferenceLeft], 10000.0f + n - kDelay * 0.5f, 0.05f);
  const std::size_t after = kSwitch + fade + 10;
  // The roles are now reversed: main is 50 frames late and the reference is direct, both exactly.
  EXPECT_EQ(r.probes[after][kAlignedMainLeft], static_cast<float>(after - kDelay));
  EXPECT_EQ(r.probes[after][kAlignedReferenceLeft], 10000.0f + static_cast<float>(after));
}

// The first frame after creation or reset takes the delayed path at once; only later
// changes ramp.
TEST(NullEngine, ThePathSelectorTakesItsFirstTargetAtOnce) {
  for (std::int32_t target : {1, 0}) {
    NullEngine e(48000.0f);
    // The first pass uses a new engine and the second the same engine after reset, so both starts
    // are held to the same rule.
    for (int pass = 0; pass < 2; ++pass) {
      e.process_frame({0.5f, 0.5f}, StereoFrame{0.5f, 0.5f}, NullSettings{0.0f, 0.0f, 0, 0, target});
      EXPECT_EQ(e.path_selector(), static_cast<float>(target)) << "target " << target << " pass " << pass;
      e.process_frame({0.5f, 0.5f}, StereoFrame{0.5f, 0.5f}, NullSettings{0.0f, 0.0f, 0, 0, 1 - target});
      // One ramp step after the switch, the selector must have left the old target without having
      // reached the new one.
      EXPECT_NE(e.path_selector(), static_cast<float>(1 - target));
      EXPECT_NE(e.path_selector(), static_cast<float>(target));
      e.reset();
    }
  }
}

TEST(NullEngine, ModeAndReferenceGain) {
  struct Case {
    std::int32_t mode;
    float reference_scale;  // reference = main * scale
    float gain_db;
    float tolerance;  // 0: exactly silent
  };
  // The gain in dB of an exact doubling, about 6.02. A reference at half level needs it once, one
  // at a quarter needs it twice, and one at four times main needs minus twice.
  const float six_db = 20.0f * std::log10(2.0f);
  // Mode 0 subtracts and mode 1 adds, so an inverted reference cancels under 1; mode 7 must behave
  // like 1 here. At 0 dB the result must be exactly zero, while the other gains go through a
  // decibel conversion and are allowed a rounding error.
  for (const Case c : {Case{1, -1.0f, 0.0f, 0.0f}, Case{7, -1.0f, 0.0f, 0.0f}, Case{0, 0.5f, six_db, 1e-6f},
                       Case{1, -0.25f, 2.0f * six_db, 1e-6f}, Case{0, 4.0f, -2.0f * six_db, 1e-6f}}) {
    NullEngine e(48000.0f);
    const auto main = noise(6000, 8);
    Reference reference(main.size());
    for (std::size_t i = 0; i < main.size(); ++i)
      reference[i] = StereoFrame{main[i].left * c.reference_scale, main[i].right * c.reference_scale};
    const Trace r = run(e, main, reference, NullSettings{c.gain_db, 0.0f, 0, c.mode, 0});
    for (std::size_t i = 0; i < main.size(); ++i) {
      ASSERT_LE(std::fabs(r.residual[i].left), c.tolerance) << "mode " << c.mode << " gain " << c.gain_db;
      ASSERT_LE(std::fabs(r.residual[i].right), c.tolerance) << "mode " << c.mode << " gain " << c.gain_db;
    }
  }
  // The wrong polarity doubles the signal instead.
  NullEngine e(48000.0f);
  // Equal inputs in adding mode give 0.25 + 0.25 and -0.5 - 0.5. These values are exact in binary,
  // so plain equality can be used.
  const StereoFrame out = e.process_frame({0.25f, -0.5f}, StereoFrame{0.25f, -0.5f}, NullSettings{0.0f, 0.0f, 0, 1, 0});
  EXPECT_EQ(out.left, 0.5f);
  EXPECT_EQ(out.right, -1.0f);
}

TEST(NullEngine, DelayTargetOtherThanOneDelaysTheReference) {
  for (std::int32_t target : {2, -1, 100}) {
    const auto main = noise(3000, 31);
    const auto reference = present(noise(3000, 32));
    NullEngine a(48000.0f);
    NullEngine b(48000.0f);
    // The 64 frames of delay on unrelated noise make the choice of path audible in every bit.
    // Treating any of these values as 1 would delay main instead and break the match.
    EXPECT_TRUE(same_bits(run(a, main, reference, NullSettings{0.0f, 0.0f, 64, 0, target}),
                          run(b, main, reference, NullSettings{0.0f, 0.0f, 64, 0, 0})))
        << target;
  }
}

TEST(NullEngine, RmsPublishesOncePerHundredMilliseconds) {
  struct Case {
    float rate;
    std::size_t window;
  };
  for (const Case c : {Case{48000.0f, 4800}, Case{44100.0f, 4410}, Case{22050.0f, 2205}, Case{192000.0f, 19200}}) {
    NullEngine e(c.rate);
    EXPECT_EQ(e.rms_window(), c.window);
    // 1 kHz full scale on both channels, no reference: each window holds 100 whole cycles.
    std::vector<StereoFrame> main(c.window * 4);
    // The phase is computed in double from the frame index, so no error builds up. At 22050 Hz a
    // cycle is 22.05 samples, yet the 2205 samples of a window still hold exactly 100 cycles.
    for (std::size_t i = 0; i < main.size(); ++i) {
      const float v = static_cast<float>(
          std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / static_cast<double>(c.rate)));
      main[i] = {v, v};
    }
    const Trace r = run(e, main, Reference(main.size()), NullSettings{});
    for (std::size_t i = 0; i < main.size(); ++i) {
      // Frames count from 0, so at 48 kHz the first window ends on frame 4799.
      const bool window_end = (i + 1) % c.window == 0;
      const float before = i == 0 ? 0.0f : r.rms[i - 1];
      if (i + 1 < c.window) {
        ASSERT_EQ(r.rms[i], 0.0f) << c.rate << " frame " << i;
      } else if (window_end) {
        // A full-scale sine has a mean square of 0.5, and its root is 0.7071. Both channels carry
        // the same signal, so the stereo mean does not change it.
        ASSERT_NEAR(r.rms[i], std::numbers::sqrt2_v<float> / 2.0f, 1e-5f) << c.rate << " frame " << i;
        ASSERT_EQ(r.probes[i][kResidualRms], r.rms[i]);
      } else {
        // Between publications the last value is held, without any drift towards the next one.
        ASSERT_EQ(r.rms[i], before) << c.rate << " frame " << i;
      }
    }
  }
}

TEST(NullEngine, RmsIsTheStereoMeanOfOneWindowOnly) {
  NullEngine e(48000.0f);
  // One window of 0.5 on the left only, then one of silence.
  std::vector<StereoFrame> main(9600);
  for (std::size_t i = 0; i < 4800; ++i) main[i] = {0.5f, 0.0f};
  const Trace r = run(e, main, Reference(main.size()), NullSettings{});
  // The mean square is (0.25 + 0) / 2 = 0.125, and its root is 0.3536, or 0.5 / sqrt(2). Summing
  // the channels without halving would give 0.5.
  EXPECT_FLOAT_EQ(r.rms[4799], 0.5f / std::numbers::sqrt2_v<float>);
  // An exact zero shows that the sum starts again at each window; any carry-over from the first
  // would leave a remainder.
  EXPECT_EQ(r.rms[9599], 0.0f);
}

TEST(NullEngine, AnAbsentReferenceIsStoredAsSilence) {
  // Reference 1.0 everywhere except frame 500; delayed by 20 on its path, the gap shows 20
  // frames later as the main signal alone.
  constexpr std::size_t kGap = 500;
  std::vector<StereoFrame> main(2000, StereoFrame{0.25f, -0.25f});
  Reference reference(main.size(), StereoFrame{0.25f, -0.25f});
  reference[kGap].reset();
  NullEngine e(48000.0f);
  const Trace r = run(e, main, reference, NullSettings{0.0f, 0.0f, 20, 0, 0});
  for (std::size_t i = ramp_frames(48000.0f) + 20; i < main.size(); ++i) {
    // The reference equals main, so every frame cancels except 520, where the empty slot stored at
    // frame 500 comes out of the ring and leaves 0.25 - 0. Skipping the store instead would put
    // the ring out of step for all later frames.
    const float expected = i == kGap + 20 ? 0.25f : 0.0f;
    ASSERT_EQ(r.residual[i].left, expected) << i;
    ASSERT_EQ(r.residual[i].right, -expected) << i;
  }
  // Undelayed, the frame without a reference is the main frame itself.
  NullEngine direct(48000.0f);
  // With default settings and no reference, the output must be the input value itself, with no
  // rounding added by the gain or the mix.
  const StereoFrame out = direct.process_frame({0.3f, 0.7f}, std::nullopt, NullSettings{});
  EXPECT_EQ(out.left, 0.3f);
  EXPECT_EQ(out.right, 0.7f);
}

// A sample that is not a number is read as 0, wherever it arrives: the run equals one with
// a 0 in its place, the residual and the RMS stay finite, and the ring does not hand it on.
TEST(NullEngine, BadSamplesAreReadAsZero) {
  // Besides NaN, the table holds both infinities and 1e-40, a subnormal number too small for a
  // normal float. These must be read as 0 as well.
  struct Case {
    bool in_main, left;
    float value;
  };
  for (const Case c :
       {Case{true, true, kNaN}, Case{true, false, kNaN}, Case{false, true, kNaN}, Case{false, false, kNaN},
        Case{true, true, kInf}, Case{false, false, -kInf}, Case{true, false, 1e-40f}}) {
    // Together with in_main, the two targets put the bad sample once on the delayed path and once
    // on the direct one.
    for (std::int32_t target : {0, 1}) {
      auto main = noise(10000, 41);
      auto reference_frames = noise(10000, 42);
      auto clean_main = main;
      auto clean_reference = reference_frames;
      constexpr std::size_t kAt = 1234;
      // These are references into the vectors, so the assignments below change the same sample in
      // both runs: to the bad value in one and to 0 in the other.
      StereoFrame& bad = c.in_main ? main[kAt] : reference_frames[kAt];
      StereoFrame& zero = c.in_main ? clean_main[kAt] : clean_reference[kAt];
      (c.left ? bad.left : bad.right) = c.value;
      (c.left ? zero.left : zero.right) = 0.0f;
      // With a delay of 700, a bad sample on the delayed path enters the ring at frame 1234 and is
      // read back at 1934, long after it arrived.
      const NullSettings s{-1.5f, 0.0f, 700, 0, target};
      NullEngine a(48000.0f);
      NullEngine b(48000.0f);
      const Trace ra = run(a, main, present(reference_frames), s);
      const Trace rb = run(b, clean_main, present(clean_reference), s);
      EXPECT_TRUE(same_bits(ra, rb)) << "main " << c.in_main << " left " << c.left << " value " << c.value;
      for (std::size_t i = 0; i < main.size(); ++i) {
        ASSERT_TRUE(std::isfinite(ra.residual[i].left) && std::isfinite(ra.residual[i].right)) << i;
        ASSERT_TRUE(std::isfinite(ra.rms[i])) << i;
        for (float p : ra.probes[i]) ASSERT_TRUE(std::isfinite(p)) << i;
      }
      EXPECT_GT(ra.rms[4799 + 4800], 0.0f);  // the window holding the bad sample
    }
  }
}

TEST(NullEngine, ResetStartsOverLikeANewEngine) {
  const auto main = noise(15000, 51);
  const auto reference = present(noise(15000, 52));
  // Both the delay and the path change during the run, so the crossfades after a reset are
  // compared too, not just the steady state.
  auto settings = [](std::size_t i) { return NullSettings{-3.0f, 0.0f, i < 4000 ? 900 : 30, 0, i < 7000 ? 1 : 0}; };
  NullEngine used(48000.0f);
  // Leaves as much behind as possible: another gain, delay, mode and path, a filled ring, and an
  // RMS window cut off part way, since 7777 frames end 2977 into the second one.
  run(used, noise(7777, 53), present(noise(7777, 54)), NullSettings{4.0f, 0.0f, 2500, 1, 1});
  used.reset();
  EXPECT_EQ(used.rms(), 0.0f);
  EXPECT_EQ(used.current_delay(), 0);
  NullEngine fresh(48000.0f);
  // Bit equality over 15000 frames would expose any leftover in the ring, the ramps or the RMS
  // sum.
  EXPECT_TRUE(same_bits(run(used, main, reference, settings), run(fresh, main, reference, settings)));
}

TEST(NullEngine, RampStepIsNotRoundedToWholeFrames) {
  struct Case {
    float rate, step;
  };
  for (const Case c : {Case{48000.0f, 1.0f / 240.0f}, Case{44100.0f, 1.0f / 220.5f}, Case{22050.0f, 1.0f / 110.25f}}) {
    // At 44.1 kHz, 5 ms is 220.5 frames, so the step is 1/220.5 and not 1/220 or 1/221. Rounding
    // to whole frames would make the ramp time depend slightly on the rate.
    EXPECT_FLOAT_EQ(NullEngine(c.rate).ramp_step(), c.step) << c.rate;
  }
}

}  // namespace
}  // namespace brimholt::null
