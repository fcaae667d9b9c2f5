// The saturating float-to-integer conversion: NaN to 0, out-of-range values to the bounds,
// truncation towards zero in between, for narrow and 64-bit targets.
#include "brimholt_core/src/numeric/saturating_cast.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace brimholt::core {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SaturatingCast, FloatToUnsigned32) {
  struct Case {
    float in;
    std::uint32_t out;
  };
  const Case cases[] = {
      {-1.0f, 0u},
      {-0.9f, 0u},
      {kNaN, 0u},
      {-kInf, 0u},
      {0.0f, 0u},
      {-0.0f, 0u},
      {48000.9f, 48000u},
      {44100.0f, 44100u},
      {4.3e9f, 4294967295u},
      {kInf, 4294967295u},
      // The largest float below 2^32 converts exactly; 2^32 itself saturates.
      {4294967040.0f, 4294967040u},
      {4294967296.0f, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(saturating_cast<std::uint32_t>(c.in), c.out) << c.in;
}

TEST(SaturatingCast, SignedAndWideTargets) {
  EXPECT_EQ(saturating_cast<std::int32_t>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<std::int32_t>(2.9f), 2);
  EXPECT_EQ(saturating_cast<std::int32_t>(-3.0e9f), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(saturating_cast<std::int32_t>(3.0e9f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(saturating_cast<std::int8_t>(200.0), 127);
  EXPECT_EQ(saturating_cast<std::uint8_t>(255.99), 255);
  EXPECT_EQ(saturating_cast<std::int64_t>(1.0e19), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<std::int64_t>(-1.0e19), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_cast<std::uint64_t>(1.0e20), std::numeric_limits<std::uint64_t>::max());
  // 2^63 - 1024 is the largest double below 2^63: it converts exactly rather than saturating.
  EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854774784.0), 9223372036854774784LL);
  EXPECT_EQ(saturating_cast<std::int64_t>(std::numeric_limits<double>::quiet_NaN()), 0);
  static_assert(saturating_cast<std::uint32_t>(-5.0f) == 0u);
}

}  // namespace
}  // namespace brimholt::core
