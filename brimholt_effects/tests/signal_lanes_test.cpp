// Signal lanes: where each push lands, when the position moves and wraps, the difference
// lanes, clearing, and the saturating rate conversion.
#include "brimholt_effects/src/lib/signal_lanes.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace brimholt::effects {
namespace {

using Lanes = SignalLanes;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Whether every slot of every lane is 0.0 (positive zero).
bool all_zero(const Lanes& lanes) {
  for (std::size_t lane = 0; lane < Lanes::kLaneCount; ++lane)
    for (std::size_t s = 0; s < Lanes::kLength; ++s) {
      const float d = lanes.detector(lane, s);
      const float a = lanes.audio(lane, s);
      if (d != 0.0f || a != 0.0f || std::signbit(d) || std::signbit(a)) return false;
    }
  return true;
}

// One sample as products push it: audio, then detectors (which advances).
void push_sample(Lanes& lanes, float v) {
  lanes.push_audio({v, -v}, {2.0f * v, -2.0f * v});
  lanes.push_detectors({v, v + 1, v + 2, v + 3, v + 4, v + 5});
}

TEST(SignalLanes, StartsZeroedAtPositionZeroAnd48k) {
  const auto lanes = std::make_shared<Lanes>();
  EXPECT_TRUE(all_zero(*lanes));
  EXPECT_EQ(lanes->position(), 0u);
  EXPECT_EQ(lanes->sample_rate(), 48000u);
}

TEST(SignalLanes, PushAudioAloneNeverAdvancesAndTwoCallsOverwriteOneSlot) {
  Lanes lanes;
  lanes.push_audio({0.1f, 0.2f}, {0.3f, 0.4f});
  lanes.push_audio({0.5f, 0.6f}, {0.7f, 0.8f});
  EXPECT_EQ(lanes.position(), 0u);
  EXPECT_EQ(lanes.audio(Lanes::kInputLeft, 0), 0.5f);
  EXPECT_EQ(lanes.audio(Lanes::kOutputLeft, 0), 0.7f);
  EXPECT_EQ(lanes.audio(Lanes::kInputRight, 0), 0.6f);
  EXPECT_EQ(lanes.audio(Lanes::kOutputRight, 0), 0.8f);
  for (std::size_t lane = 0; lane < Lanes::kLaneCount; ++lane) EXPECT_EQ(lanes.audio(lane, 1), 0.0f) << lane;
}

TEST(SignalLanes, DetectorsLandInTheAudioSlotAndAdvance) {
  Lanes lanes;
  // Values outside +-1, negative and non-finite values are stored as given.
  lanes.push_audio({0.25f, -0.25f}, {0.5f, -0.5f});
  lanes.push_detectors({-3.0f, 1.5f, kNaN, kInf, -kInf, 1.0e-40f});
  EXPECT_EQ(lanes.position(), 1u);
  EXPECT_EQ(lanes.detector(0, 0), -3.0f);
  EXPECT_EQ(lanes.detector(1, 0), 1.5f);
  EXPECT_TRUE(std::isnan(lanes.detector(2, 0)));
  EXPECT_EQ(lanes.detector(3, 0), kInf);
  EXPECT_EQ(lanes.detector(4, 0), -kInf);
  EXPECT_EQ(lanes.detector(5, 0), 1.0e-40f);
  EXPECT_EQ(lanes.audio(Lanes::kInputLeft, 0), 0.25f) << "audio and detectors of one sample share a slot";
  lanes.push_audio({0.75f, 0.0f}, {0.0f, 0.0f});
  EXPECT_EQ(lanes.audio(Lanes::kInputLeft, 1), 0.75f);
}

TEST(SignalLanes, PositionWrapsAfter2048PairsAndTheNextPairOverwritesTheOldest) {
  Lanes lanes;
  for (int i = 0; i < 2048; ++i) {
    push_sample(lanes, static_cast<float>(i + 1));
    ASSERT_LT(lanes.position(), 2048u);
  }
  EXPECT_EQ(lanes.position(), 0u) << "back where it started";
  EXPECT_EQ(lanes.detector(0, 0), 1.0f) << "slot 0 still holds the oldest sample";
  EXPECT_EQ(lanes.detector(0, 2047), 2048.0f);
  push_sample(lanes, 5000.0f);
  EXPECT_EQ(lanes.position(), 1u);
  EXPECT_EQ(lanes.detector(0, 0), 5000.0f);
  EXPECT_EQ(lanes.detector(5, 0), 5005.0f);
  EXPECT_EQ(lanes.audio(Lanes::kOutputRight, 0), -10000.0f);
  EXPECT_EQ(lanes.detector(0, 1), 2.0f) << "the next-oldest sample is untouched";
}

TEST(SignalLanes, DifferenceLanesAreOutputMinusInputInSinglePrecision) {
  struct Case {
    StereoSample in;
    StereoSample out;
    float diff_left;
    float diff_right;
  };
  const Case cases[] = {
      {{0.0f, 0.0f}, {0.6f, -0.7f}, 0.6f, -0.7f},                  // an instrument: difference = output
      {{0.3f, -0.9f}, {0.3f, -0.9f}, 0.0f, 0.0f},                  // untouched audio: exactly 0
      {{0.1f, 1.0e8f}, {0.3f, 0.1f}, 0.3f - 0.1f, 0.1f - 1.0e8f},  // float arithmetic, delivered minus aligned
  };
  for (const Case& c : cases) {
    Lanes lanes;
    lanes.push_audio(c.in, c.out);
    EXPECT_EQ(lanes.audio(Lanes::kDifferenceLeft, 0), c.diff_left);
    EXPECT_EQ(lanes.audio(Lanes::kDifferenceRight, 0), c.diff_right);
    EXPECT_EQ(lanes.audio(Lanes::kOutputLeft, 0), c.out.left);
    EXPECT_EQ(lanes.audio(Lanes::kInputRight, 0), c.in.right);
  }
}

TEST(SignalLanes, ClearZeroesEveryLaneAndThePositionAndKeepsTheRate) {
  for (const float rate : {44100.0f, 0.0f}) {
    Lanes lanes;
    lanes.set_sample_rate(rate);
    for (int i = 0; i < 3000; ++i) push_sample(lanes, -0.5f + static_cast<float>(i));
    lanes.push_audio({1.0f, 1.0f}, {-1.0f, -1.0f});
    ASSERT_FALSE(all_zero(lanes));
    lanes.clear();
    EXPECT_TRUE(all_zero(lanes));
    EXPECT_EQ(lanes.position(), 0u);
    EXPECT_EQ(lanes.sample_rate(), static_cast<std::uint32_t>(rate));
  }
}

TEST(SignalLanes, SampleRateTruncatesAndSaturates) {
  struct Case {
    float host_rate;
    std::uint32_t stored;
  };
  const Case cases[] = {
      {-1.0f, 0u}, {kNaN, 0u}, {4.3e9f, 4294967295u}, {48000.9f, 48000u}, {22050.0f, 22050u}, {-kInf, 0u},
  };
  for (const Case& c : cases) {
    Lanes lanes;
    lanes.set_sample_rate(c.host_rate);
    EXPECT_EQ(lanes.sample_rate(), c.stored) << c.host_rate;
  }
}

TEST(SignalLanes, ReadLatestCopiesWholeSamplesOnlyOnceTheirDetectorsArePushed) {
  Lanes lanes;
  push_sample(lanes, 1.0f);
  lanes.push_audio({0.5f, 0.5f}, {0.5f, 0.5f});  // a sample under way
  std::vector<Lanes::Frame> view(2);
  auto r = lanes.read_latest(view);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 1u);
  EXPECT_EQ(view[0].audio[Lanes::kInputLeft], 0.0f) << "a zero frame in front";
  EXPECT_EQ(view[1].audio[Lanes::kOutputRight], -2.0f);
  EXPECT_EQ(view[1].detectors[5], 6.0f);

  lanes.push_detectors({9, 9, 9, 9, 9, 9});
  r = lanes.read_latest(view);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 2u);
  EXPECT_EQ(view[1].audio[Lanes::kInputLeft], 0.5f);
  EXPECT_EQ(view[1].audio[Lanes::kDifferenceLeft], 0.0f);
  EXPECT_EQ(view[1].detectors[0], 9.0f);

  lanes.clear();
  r = lanes.read_latest(view);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->available, 0u) << "nothing from before the clear";
}

}  // namespace
}  // namespace brimholt::effects
