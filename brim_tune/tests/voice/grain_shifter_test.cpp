// The grain shifter: its sizes per rate, ratio 1 as an exact delay, the pitch of a steady
// tone at other ratios, the clamped ratio range, the walk back to an exact delay after a
// shift, the splice search on a fixture whose best lag is known, non-finite input, reset.
#include "brim_tune/src/dsp/pitch_shifter/grain_shifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "brim_tune/tests/voice/voice_signals.h"

namespace brimholt::tune {
namespace {

struct SizeCase {
  float rate;
  std::size_t f, x, k, buffer;
};

TEST(GrainShifter, SizesFollowTheRate) {
  const SizeCase cases[] = {
      {48000.0f, 1200, 240, 1, 2896}, {44100.0f, 1103, 221, 1, 2664}, {8000.0f, 200, 40, 1, 496},
      {4000.0f, 200, 40, 1, 496},     {96000.0f, 2400, 480, 2, 5776}, {192000.0f, 4800, 960, 4, 11536},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const GrainShifterSizes s = GrainShifter::sizes_at(c.rate);
    EXPECT_EQ(s.half_span, c.f);
    EXPECT_EQ(s.radius, c.x);
    EXPECT_EQ(s.stride, c.k);
    const GrainShifter shifter(s);
    EXPECT_EQ(shifter.buffer_size(), c.buffer);
    EXPECT_EQ(shifter.latency(), c.f);
  }
}

TEST(GrainShifter, RatioOneIsTheInputDelayedBitForBit) {
  for (const float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    GrainShifter shifter(GrainShifter::sizes_at(rate));
    const std::size_t f = shifter.latency();
    const std::vector<float> x = test::noise(6 * f + 17, 3);
    for (std::size_t t = 0; t < x.size(); ++t) {
      const float y = shifter.process(x[t], 1.0f);
      ASSERT_EQ(y, t < f ? 0.0f : x[t - f]) << "sample " << t;
    }
    EXPECT_EQ(shifter.phase(), 0.5f);
  }
}

struct PitchCase {
  float ratio;
  double in_hz;
};

TEST(GrainShifter, ShiftsASteadyToneByTheRatio) {
  constexpr double kRate = 48000.0;
  const PitchCase cases[] = {{2.0f, 220.0}, {0.5f, 440.0}, {1.5f, 300.0}, {4.0f, 250.0}};
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(c.ratio);
    GrainShifter shifter(GrainShifter::sizes_at(static_cast<float>(kRate)));
    const std::vector<float> x = test::sine(48000, c.in_hz, kRate);
    std::vector<float> y(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) y[t] = shifter.process(x[t], c.ratio);
    const std::span<const float> tail(y.data() + 24000, 24000);
    const double want = c.in_hz * static_cast<double>(c.ratio);
    EXPECT_NEAR(test::strongest_frequency(tail, kRate, want - 60.0, want + 60.0, 1.0), want, 2.0);
    // The shifted tone dominates: the input frequency is well below it.
    EXPECT_GT(test::magnitude_at(tail, want, kRate), 5.0 * test::magnitude_at(tail, c.in_hz, kRate));
  }
}

TEST(GrainShifter, RatioTwoFallsByOneWindowPerSpan) {
  GrainShifter shifter(GrainShifter::sizes_at(48000.0f));
  shifter.process(0.1f, 2.0f);
  EXPECT_FLOAT_EQ(shifter.phase(), 0.5f - 1.0f / 2400.0f);
  shifter.process(0.1f, 0.5f);  // up by half as much
  EXPECT_FLOAT_EQ(shifter.phase(), 0.5f - 1.0f / 2400.0f + 0.5f / 2400.0f);
}

struct ClampCase {
  float given;
  float acts_as;
};

TEST(GrainShifter, RatiosOutsideTheRangeActAsItsEnds) {
  const ClampCase cases[] = {{0.1f, 0.25f},
                             {10.0f, 4.0f},
                             {-3.0f, 0.25f},
                             {std::numeric_limits<float>::infinity(), 4.0f},
                             {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  const std::vector<float> x = test::noise(20000, 5);
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.given);
    GrainShifter given(GrainShifter::sizes_at(48000.0f)), reference(GrainShifter::sizes_at(48000.0f));
    for (std::size_t t = 0; t < x.size(); ++t) {
      ASSERT_EQ(given.process(x[t], c.given), reference.process(x[t], c.acts_as)) << "sample " << t;
    }
  }
}

TEST(GrainShifter, BackAtOneTheOffsetsDropAndThePhaseSettlesWithinTenSpans) {
  for (const float shift : {1.7f, 0.6f, 3.1f}) {
    SCOPED_TRACE(shift);
    GrainShifter shifter(GrainShifter::sizes_at(48000.0f));
    const std::size_t f = shifter.latency();
    const std::size_t span = 2 * f;
    const std::vector<float> x = test::noise(5000 + 12 * span, 9);
    std::size_t t = 0;
    for (; t < 5000; ++t) shifter.process(x[t], shift);
    ASSERT_NE(shifter.phase(), 0.5f);
    shifter.process(x[t++], 1.0f);
    EXPECT_EQ(shifter.offset_a(), 0.0f);
    EXPECT_EQ(shifter.offset_b(), 0.0f);
    std::size_t settled = 1;
    while (shifter.phase() != 0.5f && settled < 10 * span + 1) {
      shifter.process(x[t++], 1.0f);
      ++settled;
    }
    EXPECT_LE(settled, 10 * span);
    // From there on an exact delay again.
    for (; t < x.size(); ++t) ASSERT_EQ(shifter.process(x[t], 1.0f), x[t - f]) << "sample " << t;
  }
}

// A shifter of f = 32, x = 8 (a buffer of 96) filled at ratio 1 with a waveform of period
// 10 samples: a lag matches when the head's delay and the other head's differ by a
// multiple of 10, and the smallest such lag in the range wins.
struct SpliceCase {
  std::size_t stride;
  float center, limit;
  float best;
};

TEST(GrainShifter, SpliceFindsTheNearestMatchingLag) {
  const SpliceCase cases[] = {
      {1, 23.0f, 40.0f, -3.0f},  // 7 matches too, but lies farther
      {1, 2.0f, 41.0f, 9.0f},    // the low side is cut at 0, so the range reaches 2x = 16
      {1, 95.0f, 40.0f, 0.0f},   // no lag fits in the buffer
      {2, 23.0f, 41.0f, -2.0f},  // on the stride's grid only
      {1, 23.4f, 39.6f, -3.0f},  // delays are rounded
  };
  const float period[10] = {0.0f, 0.29f, 0.48f, 0.47f, 0.28f, 0.01f, -0.3f, -0.49f, -0.46f, -0.27f};
  for (const SpliceCase& c : cases) {
    SCOPED_TRACE(c.center);
    GrainShifter shifter(32, 8, c.stride);
    ASSERT_EQ(shifter.buffer_size(), 96u);
    for (std::size_t t = 0; t < 200; ++t) shifter.process(period[t % 10], 1.0f);
    EXPECT_EQ(shifter.find_splice(c.center, c.limit), c.best);
  }
}

TEST(GrainShifter, NonFiniteInputIsStoredAsZero) {
  GrainShifter shifter(GrainShifter::sizes_at(48000.0f));
  const std::size_t f = shifter.latency();
  std::vector<float> x = test::noise(4 * f, 2);
  x[10] = std::numeric_limits<float>::quiet_NaN();
  x[11] = std::numeric_limits<float>::infinity();
  x[12] = -std::numeric_limits<float>::infinity();
  for (std::size_t t = 0; t < x.size(); ++t) {
    const float y = shifter.process(x[t], 1.0f);
    if (t >= f + 10 && t <= f + 12) {
      EXPECT_EQ(y, 0.0f) << t;
    }
  }
  // Shifting over them keeps every output finite.
  GrainShifter shifted(GrainShifter::sizes_at(48000.0f));
  for (std::size_t t = 0; t < x.size(); ++t) ASSERT_TRUE(std::isfinite(shifted.process(x[t], 1.9f))) << t;
}

TEST(GrainShifter, ResetStartsOver) {
  GrainShifter used(GrainShifter::sizes_at(48000.0f)), fresh(GrainShifter::sizes_at(48000.0f));
  const std::vector<float> x = test::noise(12000, 4);
  for (std::size_t t = 0; t < 7000; ++t) used.process(x[t], 1.3f);
  used.reset();
  EXPECT_EQ(used.phase(), 0.5f);
  EXPECT_EQ(used.offset_a(), 0.0f);
  for (std::size_t t = 0; t < x.size(); ++t) ASSERT_EQ(used.process(x[t], 0.8f), fresh.process(x[t], 0.8f)) << t;
}

}  // namespace
}  // namespace brimholt::tune
