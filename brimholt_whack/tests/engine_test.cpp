// The transient shaper's engine one frame at a time: the guard curves, the followers'
// coefficients and floors, the gain terms, the mix, channel independence, non-finite input
// and the crossfades across reset.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "brimholt_whack/src/dsp/transient/transient_engine.h"

namespace brimholt::whack {
namespace {

// Checks the engine by feeding it known frames and comparing the output, or the follower and
// crossfade state, with values worked out by hand or with a second engine. Since an engine
// remembers earlier frames, cases that must not affect each other build their own. Exact
// comparison is used where two runs should do identical arithmetic, and a tolerance where the
// expected value comes from a separate formula. The small helpers supply the controls, a test
// signal and a run over the left channel.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Changes only the guard, so tests using it depend on the defaults of ShaperControls, among them
// the 15 and 150 ms durations that the coefficient test expects.
ShaperControls neutral(std::uint8_t guard = 1) {
  ShaperControls c;
  c.guard = guard;
  return c;
}

ShaperControls shaping(float attack, float sustain) {
  ShaperControls c;
  c.attack = attack;
  c.sustain = sustain;
  return c;
}

// A decaying 2 kHz burst every 4800 frames on a quiet floor: front edges and bodies.
std::vector<float> bursts(std::size_t frames, float level = 0.8f) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    // At 48 kHz a burst starts every 100 ms and decays with a time constant of 25 ms, so it has
    // dropped to e^-4, about 0.018 of its level, when the next begins. The 0.001 offset is not
    // scaled by level.
    const std::size_t t = i % 4800;
    x[i] = level * std::exp(-static_cast<float>(t) / 1200.0f) * std::sin(0.2618f * static_cast<float>(i)) + 0.001f;
  }
  return x;
}

// The engine is taken by reference and keeps its state after the run, so a second call on it would
// continue from there; the right input is silent throughout.
std::vector<float> run_left(TransientEngine& e, const std::vector<float>& x, const ShaperControls& c) {
  std::vector<float> y;
  for (const float v : x) y.push_back(e.process_frame({v, 0.0f}, c).left);
  return y;
}

TEST(TransientGuard, Curves) {
  struct Case {
    const char* what;
    std::uint8_t guard;
    float in, out;
  };
  // Above the knee at 0.95 the excess is d = 0.55, and the curve adds 0.05 x d / (d + 0.05), which
  // is where 0.6 comes from.
  const float limit_at_1_5 = 0.95f + 0.05f * 0.55f / 0.6f;
  const Case cases[] = {
      {"off passes everything", 0, 1.5f, 1.5f},
      {"clip holds +1", 1, 1.5f, 1.0f},
      {"clip holds -1", 1, -3.0f, -1.0f},
      {"clip passes what is inside", 1, 0.99f, 0.99f},
      {"any other value clips", 7, 2.0f, 1.0f},
      {"limit bends 1.5", 2, 1.5f, limit_at_1_5},
      {"limit bends -1.5 alike", 2, -1.5f, -limit_at_1_5},
      {"limit passes the knee itself", 2, 0.95f, 0.95f},
      {"limit passes what is below the knee", 2, -0.5f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(guard_sample(c.in, c.guard), c.out);
  }
  // Pins the expected value itself to a literal, so a slip in the formula above cannot go
  // unnoticed.
  EXPECT_NEAR(limit_at_1_5, 0.99583f, 1e-5f);
  // The limiter approaches 1 without reaching it, and is continuous at the knee.
  EXPECT_LT(guard_sample(100.0f, 2), 1.0f);
  // The excess here is 99.05, giving 0.95 + 0.05 x 99.05 / 99.1, about 0.99997: between the two
  // bounds.
  EXPECT_GT(guard_sample(100.0f, 2), 0.9999f);
  EXPECT_LE(guard_sample(1e30f, 2), 1.0f) << "float rounding may land on 1, never above";
  EXPECT_NEAR(guard_sample(0.9500001f, 2), 0.95f, 1e-6f);
}

// With both amounts at their neutral values the gain is 1, so whatever differs from the input is
// the guard's work. The right sample lies inside every guard's range and must come back exactly.
TEST(TransientEngine, NeutralShapingIsTheGuardedInput) {
  struct Case {
    std::uint8_t guard;
    float out;
  };
  for (const Case c : {Case{1, 1.0f}, Case{2, 0.95f + 0.05f * 0.55f / 0.6f}, Case{0, 1.5f}}) {
    SCOPED_TRACE(static_cast<int>(c.guard));
    TransientEngine e(48000.0f);
    const core::StereoFrame y = e.process_frame({1.5f, -0.25f}, neutral(c.guard));
    EXPECT_FLOAT_EQ(y.left, c.out);
    EXPECT_EQ(y.right, -0.25f);
  }
}

TEST(TransientEngine, FollowerCoefficientsAt48kHz) {
  TransientEngine e(48000.0f);
  ShaperControls c = neutral();  // 15 and 150 ms
  // A step from 0 to 1 leaves each follower at 1 minus its rising coefficient, so the coefficient
  // can be read back directly. For the fast one, 1.5 ms at 48 kHz is 72 samples; for the slow one,
  // 30 ms is 1440.
  e.process_frame({1.0f, 0.0f}, c);
  const float fast = e.left().fast();
  const float slow = e.left().slow();
  EXPECT_NEAR(1.0f - fast, std::exp(-1.0 / 72.0), 1e-6);    // rising, 0.1 x 15 ms
  EXPECT_NEAR(1.0f - slow, std::exp(-1.0 / 1440.0), 1e-6);  // rising, 0.2 x 150 ms
  // With silent input a follower is simply multiplied by its falling coefficient, so the ratio of
  // after to before is that coefficient: 15 ms is 720 samples and 150 ms is 7200.
  e.process_frame({0.0f, 0.0f}, c);
  EXPECT_NEAR(e.left().fast() / fast, std::exp(-1.0 / 720.0), 1e-6);   // falling, 15 ms
  EXPECT_NEAR(e.left().slow() / slow, std::exp(-1.0 / 7200.0), 1e-6);  // falling, 150 ms
  EXPECT_EQ(e.right().fast(), 0.0f);
  EXPECT_EQ(e.right().slow(), 0.0f);
}

TEST(TransientEngine, DurationsBelowTheFloorsActAsTheFloors) {
  struct Case {
    const char* what;
    float attack_ms, sustain_ms;
  };
  const Case cases[] = {
      {"0.1 and 1 ms", 0.1f, 1.0f},
      {"zero", 0.0f, 0.0f},
      {"negative", -5.0f, -100.0f},
      {"NaN", kNaN, kNaN},
  };
  const std::vector<float> x = bursts(6000);
  // Both amounts are non-zero so that a difference in either follower would show in the output;
  // with neutral amounts the comparison would pass whatever the durations did.
  ShaperControls floors = shaping(0.7f, -0.4f);
  floors.attack_duration_ms = 0.5f;
  floors.sustain_duration_ms = 10.0f;
  TransientEngine reference(48000.0f);
  const std::vector<float> expected = run_left(reference, x, floors);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShaperControls s = floors;
    s.attack_duration_ms = c.attack_ms;
    s.sustain_duration_ms = c.sustain_ms;
    TransientEngine e(48000.0f);
    // Exact equality over the whole run: every case has to end up with the very same coefficients
    // as 0.5 and 10 ms, NaN included.
    EXPECT_EQ(run_left(e, x, s), expected);
  }
}

TEST(TransientEngine, ASteadyLevelSettlesBothFollowersAndLeavesTheSustainTerm) {
  TransientEngine e(48000.0f);
  ShaperControls c = shaping(1.0f, 1.0f);
  c.guard = 0;
  core::StereoFrame y{};
  // One second is over 30 time constants of the slow follower's 30 ms rise, so both have settled
  // by the end.
  for (int i = 0; i < 48000; ++i) y = e.process_frame({0.5f, 0.5f}, c);
  // Within what single-precision steps can still move (the slow follower's last steps fall
  // below half a unit in the last place).
  EXPECT_NEAR(e.left().fast(), 0.5f, 1e-4f);
  EXPECT_NEAR(e.left().slow(), 0.5f, 1e-4f);
  // g = 1 + 1.5 x 1 x 0.5 = 1.75: no transient is left for the attack term.
  EXPECT_NEAR(y.left, 1.75f * 0.5f, 1e-4f);
  EXPECT_NEAR(y.right, 1.75f * 0.5f, 1e-4f);
}

TEST(TransientEngine, ANegativeAttackOnAStrongEdgeSilencesTheWetSampleWithoutInvertingIt) {
  TransientEngine e(48000.0f);
  const ShaperControls c = shaping(-1.0f, 0.0f);
  core::StereoFrame y{};
  // After 300 frames the fast follower is at 1 - exp(-300/72), about 0.98, and the slow one at 1 -
  // exp(-300/1440), about 0.19.
  for (int i = 0; i < 300; ++i) y = e.process_frame({1.0f, -1.0f}, c);
  // By now the fast follower is near 1 and the slow one near 0.19: the attack term is above 0.5.
  ASSERT_GT(e.left().fast() - e.left().slow(), 0.5f);
  // Comparing bits also rejects -0.0, which a plain comparison with 0 would accept. The right
  // channel tests this harder, as its negative input times a zero gain gives -0.0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(y.left), 0u) << y.left;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(y.right), 0u) << y.right;
}

TEST(TransientEngine, MixBlendsAndExtrapolates) {
  const std::vector<float> x = bursts(4000);
  ShaperControls wet = shaping(0.9f, 0.6f);
  wet.guard = 0;
  // This run keeps the default mix and output gain, so w is the wet signal by itself. The later
  // runs see the same input from a fresh start, so their wet part follows the same course.
  TransientEngine we(48000.0f);
  const std::vector<float> w = run_left(we, x, wet);

  struct Case {
    float mix;
  };
  for (const Case c : {Case{0.0f}, Case{2.0f}, Case{0.5f}}) {
    SCOPED_TRACE(c.mix);
    ShaperControls s = wet;
    s.mix = c.mix;
    s.output_gain = 0.5f;
    TransientEngine e(48000.0f);
    const std::vector<float> y = run_left(e, x, s);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // The output gain applies after the blend. With x = 0.3, w = 0.4 and mix 2 the blend is 0.8
      // - 0.3 = 0.5, and the output 0.25.
      const float expected = (c.mix * w[i] + (1.0f - c.mix) * x[i]) * 0.5f;  // mix 0: x; mix 2: 2w - x
      ASSERT_NEAR(y[i], expected, 1e-6f) << i;
    }
  }
}

TEST(TransientEngine, SensitivityOneShapesOnlyTheBodyBelowHalfScale) {
  // The peak is at most 0.45 + 0.001, which keeps the fast follower under one half for the whole
  // run.
  const std::vector<float> x = bursts(9600, 0.45f);
  const auto render = [&x](float attack, float sensitivity, float* highest_fast) {
    ShaperControls c = shaping(attack, 0.5f);
    // Sustain stays at 0.5 in every render, so the body is still being shaped while only the
    // attack amount and the sensitivity vary.
    c.sensitivity = sensitivity;
    TransientEngine e(48000.0f);
    std::vector<float> y;
    for (const float v : x) {
      y.push_back(e.process_frame({v, 0.0f}, c).left);
      if (highest_fast) *highest_fast = std::fmax(*highest_fast, e.left().fast());
    }
    return y;
  };
  float highest = 0.0f;
  const std::vector<float> with_attack = render(1.0f, 1.0f, &highest);
  // Confirms the premise first: if the follower had passed 0.5, the equality below would no longer
  // be the expected result.
  ASSERT_LE(highest, 0.5f);
  EXPECT_EQ(with_attack, render(0.0f, 1.0f, nullptr)) << "the attack amount has nothing to act on";
  // The counter-check: the same attack change must alter the output at sensitivity 0, otherwise
  // the equality above could pass because attack did nothing at all.
  EXPECT_NE(render(1.0f, 0.0f, nullptr), render(0.0f, 0.0f, nullptr)) << "at sensitivity 0 it does";
}

TEST(TransientEngine, ShapesBendTheTerms) {
  // One sample of 0.25 from silence at 1 kHz: rising coefficients exp(-1/1.5) and exp(-1/30).
  const float fast = 0.25f * (1.0f - std::exp(-1.0f / (0.1f * 0.015f * 1000.0f)));
  const float slow = 0.25f * (1.0f - std::exp(-1.0f / (0.2f * 0.15f * 1000.0f)));
  const float tr = fast - slow;
  const float det = fast / 1.001f;
  struct Case {
    const char* what;
    std::uint8_t attack_shape, sustain_shape;
    float attack_term, sustain_term;
  };
  // Out-of-range shapes do not fall the same way: for attack, 9 acts like 2 (square root), but for
  // sustain it acts like 0 (power 1.5).
  const Case cases[] = {
      {"pinpoint and fast", 0, 0, tr * tr, std::pow(slow, 1.5f)},
      {"medium and medium", 1, 1, tr, slow},
      {"smooth and slow", 2, 2, std::sqrt(tr), std::sqrt(slow)},
      {"values beyond the choices", 9, 9, std::sqrt(tr), std::pow(slow, 1.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShaperControls s = shaping(0.5f, 1.0f);
    s.guard = 0;
    s.attack_shape = c.attack_shape;
    s.sustain_shape = c.sustain_shape;
    TransientEngine e(500.0f);  // runs at 1000 Hz
    const float y = e.process_frame({0.25f, 0.0f}, s).left;
    // For medium and medium, the attack part is 0.1215 x 0.1135, about 0.0138, and the sustain
    // part 1.5 x 0.0082, about 0.0123; g is then about 1.0261 and the output 0.2565.
    const float g = 1.0f + 2.0f * 0.5f * det * c.attack_term + 1.5f * c.sustain_term;
    EXPECT_NEAR(y, g * 0.25f, 1e-6f);
  }
}

TEST(TransientEngine, ChannelsAreShapedIndependently) {
  const std::vector<float> edge = bursts(6000);
  std::vector<float> steady(6000);
  for (std::size_t i = 0; i < steady.size(); ++i) steady[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
  const ShaperControls c = shaping(1.0f, -0.5f);
  TransientEngine both(48000.0f);
  // Gets the same right channel but a silent left one, so any leak from left to right would make
  // the right outputs differ.
  TransientEngine alone(48000.0f);
  bool left_changed = false;
  for (std::size_t i = 0; i < edge.size(); ++i) {
    const core::StereoFrame y = both.process_frame({edge[i], steady[i]}, c);
    const core::StereoFrame r = alone.process_frame({0.0f, steady[i]}, c);
    ASSERT_EQ(y.right, r.right) << i;
    // Records that the left channel really was shaped; had it passed unchanged, equal right
    // channels would prove little.
    left_changed = left_changed || std::fabs(y.left - edge[i]) > 1e-3f;
  }
  EXPECT_TRUE(left_changed);
}

TEST(TransientEngine, NonFiniteInputIsReadAsSilence) {
  struct Case {
    const char* what;
    float bad;
  };
  const std::vector<float> x = bursts(3000);
  const ShaperControls c = shaping(0.6f, 0.4f);
  for (const Case bad : {Case{"NaN", kNaN}, Case{"+inf", kInf}, Case{"-inf", -kInf}}) {
    SCOPED_TRACE(bad.what);
    TransientEngine e(48000.0f);
    TransientEngine reference(48000.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Only one frame is bad, in mid-run, and the comparison goes on for the 1999 frames after
      // it, so a follower that had taken in the bad value would be caught.
      const bool hit = i == 1000;
      const core::StereoFrame y = e.process_frame({hit ? bad.bad : x[i], hit ? bad.bad : -x[i]}, c);
      const core::StereoFrame r = reference.process_frame({hit ? 0.0f : x[i], hit ? 0.0f : -x[i]}, c);
      ASSERT_EQ(y.left, r.left) << i;
      ASSERT_EQ(y.right, r.right) << i;
      ASSERT_TRUE(std::isfinite(y.left)) << i;
    }
    EXPECT_TRUE(std::isfinite(e.left().fast()) && std::isfinite(e.left().slow()));
  }
}

TEST(TransientEngine, BypassRampsOver5msAndResetJumps) {
  TransientEngine e(48000.0f);
  ShaperControls c = shaping(1.0f, 1.0f);
  // Settles the crossfade at its unbypassed end before the switch flips; a first frame with bypass
  // already on would jump there and leave no ramp to measure.
  e.process_frame({0.5f, 0.5f}, c);
  c.bypass = true;
  // 240 steps of 1/240; the sum of the steps lands just short of 1, so the next call takes it.
  for (int i = 1; i <= 240; ++i) {
    e.process_frame({0.5f, 0.5f}, c);
    ASSERT_NEAR(e.dry().mix().bypass, static_cast<float>(i) / 240.0f, 1e-5f) << i;
    ASSERT_LT(e.dry().mix().bypass, 1.0f) << i;
  }
  // Call 241 completes the ramp. From here the output must equal the input exactly, although the
  // attack and sustain amounts are still at full.
  const core::StereoFrame dry = e.process_frame({0.5f, -0.25f}, c);
  EXPECT_EQ(e.dry().mix().bypass, 1.0f);
  EXPECT_EQ(dry.left, 0.5f);
  EXPECT_EQ(dry.right, -0.25f);

  e.reset();
  EXPECT_EQ(e.left().fast(), 0.0f);
  EXPECT_EQ(e.left().slow(), 0.0f);
  // Both targets now differ from where the crossfade stood before the reset, so reaching 0 and 1
  // within one frame shows a jump and not a ramp.
  c.bypass = false;
  c.delta = true;
  e.process_frame({0.5f, 0.5f}, c);
  EXPECT_EQ(e.dry().mix().bypass, 0.0f) << "the first frame after reset takes the targets at once";
  EXPECT_EQ(e.dry().mix().delta, 1.0f);
}

TEST(TransientEngine, RatesBelow1kHzRunAt1kHz) {
  // NaN belongs in this list because it fails every ordered comparison, so a floor written the
  // wrong way round would let it through.
  for (const float rate : {500.0f, 0.0f, -1.0f, kNaN}) {
    const TransientEngine e(rate);
    EXPECT_EQ(e.sample_rate(), 1000.0f) << rate;
    EXPECT_EQ(e.right().sample_rate(), 1000.0f);
    // 5 ms at 1000 Hz is 5 samples, hence a step of 1/5; a step derived from the rate passed in
    // would differ.
    EXPECT_FLOAT_EQ(e.dry().crossfade_step(), 0.2f);
  }
  // The floor must leave ordinary rates as they are.
  EXPECT_EQ(TransientEngine(96000.0f).sample_rate(), 96000.0f);
}

}  // namespace
}  // namespace brimholt::whack
