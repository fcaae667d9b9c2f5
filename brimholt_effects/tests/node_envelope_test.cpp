// Node times (clamping order, NaN handling, the spacing invariant) and envelope evaluation
// (segment choice at node times, ends, linear and geometric interpolation).
#include "brimholt_effects/src/lib/node_envelope.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace brimholt::effects {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NodeTimes, ClampsEachInteriorTimeBehindThePreviousOne) {
  struct Case {
    float t1, t2, t3;
    NodeTimes expected;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, {0.0f, 0.001f, 0.002f, 0.003f, 1.0f}},
      {1.0f, 1.0f, 1.0f, {0.0f, 0.997f, 0.998f, 0.999f, 1.0f}},
      {0.5f, 0.2f, 0.9f, {0.0f, 0.5f, 0.501f, 0.9f, 1.0f}},    // t2 pushed up behind T1
      {0.3f, kNaN, kNaN, {0.0f, 0.3f, 0.301f, 0.302f, 1.0f}},  // NaN takes the lower bound
      {0.2f, 0.6f, 0.4f, {0.0f, 0.2f, 0.6f, 0.601f, 1.0f}},
      // The lower bound comes first: a time pushed past the top still ends at its maximum.
      {0.9975f, 0.5f, 0.5f, {0.0f, 0.997f, 0.998f, 0.999f, 1.0f}},
      {-kInf, kInf, -kInf, {0.0f, 0.001f, 0.998f, 0.999f, 1.0f}},
  };
  for (const Case& c : cases) {
    const NodeTimes t = node_times(c.t1, c.t2, c.t3);
    for (int i = 0; i < kNodeCount; ++i)
      EXPECT_FLOAT_EQ(t[i], c.expected[i]) << "(" << c.t1 << ", " << c.t2 << ", " << c.t3 << ") node " << i;
  }
  // A NaN first time stays NaN; the later ones then take their own inputs within bounds.
  const NodeTimes t = node_times(kNaN, 0.4f, 0.6f);
  EXPECT_TRUE(std::isnan(t[1]));
  EXPECT_FLOAT_EQ(t[2], 0.4f);
  EXPECT_FLOAT_EQ(t[3], 0.6f);
}

TEST(NodeTimes, FiniteInputsAlwaysGiveOrderedTimesAtLeastOneThousandthApart) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> d(-0.5f, 1.5f);
  for (int i = 0; i < 20000; ++i) {
    const NodeTimes t = node_times(d(rng), d(rng), d(rng));
    ASSERT_EQ(t[0], 0.0f);
    ASSERT_EQ(t[4], 1.0f);
    ASSERT_GT(t[1], 0.0f);
    ASSERT_LE(t[1], 0.997f);
    ASSERT_GE(t[2], t[1] + kNodeGap);
    ASSERT_LE(t[2], 0.998f);
    ASSERT_GE(t[3], t[2] + kNodeGap);
    ASSERT_LE(t[3], 0.999f);
  }
}

TEST(NodeEnvelope, ValueAtEndsAndNodeTimes) {
  const NodeTimes times{0.0f, 0.2f, 0.5f, 0.7f, 1.0f};
  const NodeValues values{10.0f, 20.0f, 40.0f, 30.0f, 5.0f};
  for (const bool exponential : {false, true}) {
    EXPECT_EQ(NodeEnvelope::value_at(values, times, -0.5f, exponential), 10.0f);
    EXPECT_EQ(NodeEnvelope::value_at(values, times, -kInf, exponential), 10.0f);
    EXPECT_FLOAT_EQ(NodeEnvelope::value_at(values, times, 1.5f, exponential), 5.0f);
    EXPECT_FLOAT_EQ(NodeEnvelope::value_at(values, times, 1.0f, exponential), 5.0f);
    for (int i = 1; i < 4; ++i)
      EXPECT_FLOAT_EQ(NodeEnvelope::value_at(values, times, times[i], exponential), values[i]) << i;
    EXPECT_TRUE(std::isnan(NodeEnvelope::value_at(values, times, kNaN, exponential)));
  }
}

TEST(NodeEnvelope, AtANodeTimeTheEarlierSegmentIsEvaluatedAtItsEnd) {
  // Node 1 is so large that segment 1 cannot reproduce node 2 at its end in single
  // precision: 1e8 + (0.1 - 1e8) is 0, while segment 2 at its start gives 0.1 exactly.
  const NodeTimes times{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  const NodeValues values{0.0f, 1.0e8f, 0.1f, 0.4f, 0.0f};
  EXPECT_EQ(NodeEnvelope::value_at(values, times, 0.5f, false), 0.0f);
  EXPECT_NEAR(NodeEnvelope::value_at(values, times, std::nextafter(0.5f, 1.0f), false), 0.1f, 1e-6f);
}

TEST(NodeEnvelope, LinearGivesTheArithmeticAndExponentialTheGeometricMidpoint) {
  const NodeTimes times{0.0f, 0.25f, 0.75f, 0.875f, 1.0f};
  const NodeValues values{1.0f, 50.0f, 200.0f, 100.0f, 1.0f};
  const NodeEnvelope env{values, times};
  EXPECT_EQ(env.value_at(0.5f, false), 125.0f);
  EXPECT_EQ(env.value_at(0.5f, true), 100.0f);
  // A quarter of the way through the segment: 50 * 4^0.25 = 70.71...
  EXPECT_NEAR(env.value_at(0.375f, true), 50.0f * std::sqrt(2.0f), 1e-4f);
  // Exponential from a start level of 0 is undefined inside the segment.
  const NodeValues from_zero{0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_TRUE(std::isnan(NodeEnvelope::value_at(from_zero, times, 0.1f, true)));
}

}  // namespace
}  // namespace brimholt::effects
