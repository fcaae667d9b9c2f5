// The pure functions the editor draws: the static transfer law of each model, its sampled
// curve and the character descriptions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>
#include <string>

#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"
#include "brimholt_core/src/numeric/portable_tanh.h"

namespace brimholt::distortion {
namespace {

// Checks functions that depend on their arguments alone, so no engine is needed and the order of
// calls does not matter. A character index selects a row of constants, which transfer_law combines
// with a model index and an input level, and transfer_curve_points maps that law into a rectangle.
// The descriptions put the same characters into words. The last test is about tanh_lanes, which
// must agree with the scalar portable_tanh to the last bit.
const CharacterConstants& table(DistortionCharacter c) { return character_constants(c); }

TEST(TransferLaw, IsZeroAtZeroForEveryModelAndCharacter) {
  // Index 3 is one past the last model, so the fallback law is covered too.
  for (std::uint32_t m = 0; m < 4; ++m)
    for (const CharacterConstants& k : kCharacterTable) EXPECT_EQ(transfer_law(0.0f, m, k), 0.0f) << m;
}

TEST(TransferLaw, ShapesOfTheModels) {
  struct Case {
    const char* what;
    std::uint32_t model;
    DistortionCharacter character;
    float x;
    float expected;
  };
  // Model indices are 0 Distortion, 1 Drive and 2 Overdrive, and others fall back to tanh. Drive
  // clips symmetrically; Distortion does not: with Aggressive an input of +2 is already cut to
  // 0.7, while the negative side only bends towards -0.7 and needs a far larger input to get
  // there.
  const Case cases[] = {
      {"Drive Clean flattens at +1.35", 1, DistortionCharacter::Clean, 2.0f, 1.35f},
      {"Drive Clean flattens at -1.35", 1, DistortionCharacter::Clean, -2.0f, -1.35f},
      {"Drive Clean is linear below it", 1, DistortionCharacter::Clean, 0.5f, 0.5f},
      {"Distortion Aggressive is cut at +0.7", 0, DistortionCharacter::Aggressive, 2.0f, 0.7f},
      {"Distortion Aggressive reaches -0.7 far below", 0, DistortionCharacter::Aggressive, -50.0f, -0.7f},
      {"Overdrive is tanh", 2, DistortionCharacter::Warm, 0.5f, std::tanh(0.5f)},
      {"any other index is tanh", 7, DistortionCharacter::Warm, -0.25f, std::tanh(-0.25f)},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(transfer_law(c.x, c.model, table(c.character)), c.expected) << c.what;
  // The negative half of Aggressive approaches its ceiling from above without reaching it
  // at -2 FS.
  const float at_minus_two = transfer_law(-2.0f, 0, table(DistortionCharacter::Aggressive));
  // The two bounds hold the value at -2 strictly between -0.7 and -0.6, so a hard cut on the
  // negative side would fail the first.
  EXPECT_GT(at_minus_two, -0.7f);
  EXPECT_LT(at_minus_two, -0.6f);
}

TEST(TransferCurve, Samples97PointsAcrossTheRect) {
  const gui::Rect rect = gui::Rect::from_ltrb(10.0f, 20.0f, 210.0f, 120.0f);
  const auto points = transfer_curve_points(rect, 1, table(DistortionCharacter::Clean));
  // 97 points make 96 equal steps, and the odd count puts point 48 exactly on input 0.
  ASSERT_EQ(points.size(), 97u);
  EXPECT_FLOAT_EQ(points.front().x, 10.0f);
  EXPECT_FLOAT_EQ(points.back().x, 210.0f);
  EXPECT_FLOAT_EQ(points[48].x, 110.0f);
  EXPECT_FLOAT_EQ(points[48].y, 70.0f);  // input 0 sits in the middle
  // Input +2 clips at 1.35: 1.35 / 1.5 of 42 % of the height above the middle.
  EXPECT_FLOAT_EQ(points.back().y, 70.0f - 100.0f * 0.9f * 0.42f);
  // Screen y grows downwards, so the negative end lies below the middle: 70 + 37.8 = 107.8,
  // mirrored by 32.2 at the positive end.
  EXPECT_FLOAT_EQ(points.front().y, 70.0f + 100.0f * 0.9f * 0.42f);
}

TEST(CharacterDescription, PrintsTheTableColumn) {
  struct Case {
    std::uint32_t character, model;
    const char* text;
  };
  // The character comes first and the model second, while transfer_law takes the model before the
  // character's constants. Indices past the end clamp to the last entry, so {9, 9} gives the text
  // of {3, 2}. The minus signs are U+2212, not hyphens.
  const Case cases[] = {
      {0, 0,
       "Diode slopes +1.00 / \u22121.00; negative scale 1.00; ceiling \u00b11.00 FS after the original 1.2 kHz "
       "bell."},
      {1, 1, "Hard-clip threshold \u00b11.00 FS before the original 300 Hz / 3 kHz tilt shelves."},
      {3, 2, "360 Hz high-pass before the original tanh and 3.2 kHz shelf."},
      {2, 0,
       "Diode slopes +1.65 / \u22120.75; negative scale 0.70; ceiling \u00b10.70 FS after the original 1.2 kHz "
       "bell."},
      {9, 9, "360 Hz high-pass before the original tanh and 3.2 kHz shelf."},  // both clamped
  };
  for (const Case& c : cases) EXPECT_EQ(character_description(c.character, c.model), c.text);
}

// The models' tanh in pairs gives the scalar portable tanh's bits for every value: so the
// Linux and Windows builds render the same bits.
TEST(TanhLanes, GiveThePortableTanhBitForBit) {
  // Special values first: both zeros, a subnormal, 9 with the float just below it, the infinities
  // and NaN.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1e-40f,
                               -1e-30f,
                               1e-8f,
                               9.0f,
                               -9.0f,
                               std::nextafter(9.0f, 0.0f),
                               100.0f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  for (float x = -12.0f; x < 12.0f; x += 0.000731f) values.push_back(x);
  // Steps of 1 % from 1e-7 upwards reach the small magnitudes that the even steps above jump over.
  for (float x = 1e-7f; x < 1.0f; x *= 1.01f) values.push_back(-x);
  std::vector<float> lanes = values;
  // Counts of 5 and 1 are odd, so the last value has no partner to form a pair with.
  for (std::size_t n : {lanes.size(), std::size_t{5}, std::size_t{1}}) {
    // tanh_lanes overwrites its array, so each count starts from a new copy of the inputs.
    lanes = values;
    core::tanh_lanes(lanes.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const float expected = core::portable_tanh(values[i]);
      // Compared as bits because NaN is unequal to itself as a float and -0 would pass for +0.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[i]), std::bit_cast<std::uint32_t>(expected))
          << values[i] << " of " << n;
    }
    // Values past n must stay untouched. With n = 5, rounding up to three whole pairs would
    // replace the 9 at index 5 by its tanh.
    for (std::size_t i = n; i < lanes.size(); ++i)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[i]), std::bit_cast<std::uint32_t>(values[i]));
  }
}

}  // namespace
}  // namespace brimholt::distortion
