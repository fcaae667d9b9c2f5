// Amplitude histogram: which bin, side count or channel value every kind of sample lands in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "brimholt_eq/src/ui/histogram/amplitude_histogram.h"

namespace brimholt::eq {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

CaptureFrame frame(float in_l, float in_r, float out_l = 0.0f, float out_r = 0.0f) {
  return CaptureFrame{in_l, in_r, out_l, out_r, 1.0f};
}

TEST(AmplitudeHistogram, CountsEachSampleWhereItBelongs) {
  struct Case {
    const char* what;
    CaptureFrame frame;
    std::uint8_t channel;
    std::uint8_t source;
    std::uint64_t bins;
    // Exactly one of these is set: the bin, or which side count.
    long bin;  // -1 when the sample is counted apart
    int below, above, non_finite;
  };
  using H = HistogramSettings;
  const Case cases[] = {
      {"-1 is the first bin", frame(-1.0f, 0.0f), H::kLeft, H::kInput, 64, 0, 0, 0, 0},
      {"+1 is the last bin", frame(1.0f, 0.0f), H::kLeft, H::kInput, 64, 63, 0, 0, 0},
      {"+1 is the last bin of 512", frame(0.0f, 1.0f), H::kRight, H::kInput, 512, 511, 0, 0, 0},
      {"just below -1", frame(-1.0001f, 0.0f), H::kLeft, H::kInput, 64, -1, 1, 0, 0},
      {"just above +1", frame(1.0001f, 0.0f), H::kLeft, H::kInput, 64, -1, 0, 1, 0},
      {"NaN", frame(kNaN, 0.0f), H::kLeft, H::kInput, 64, -1, 0, 0, 1},
      {"+inf", frame(kInf, 0.0f), H::kLeft, H::kInput, 64, -1, 0, 0, 1},
      {"-inf", frame(-kInf, 0.0f), H::kLeft, H::kInput, 64, -1, 0, 0, 1},
      {"inf on the other channel spoils Mid", frame(0.5f, kInf), H::kMid, H::kInput, 64, -1, 0, 0, 1},
      {"Mid of left-only full scale is 0.7071", frame(1.0f, 0.0f), H::kMid, H::kInput, 64, 54, 0, 0, 0},
      {"Side of identical channels is the upper middle bin", frame(0.3f, 0.3f), H::kSide, H::kInput, 32, 16, 0, 0, 0},
      {"Side of identical channels, 512 bins", frame(-0.8f, -0.8f), H::kSide, H::kInput, 512, 256, 0, 0, 0},
      {"the output pair", frame(0.0f, 0.0f, -1.0f, 2.0f), H::kLeft, H::kOutput, 64, 0, 0, 0, 0},
      {"the output pair, right", frame(0.0f, 0.0f, -1.0f, 2.0f), H::kRight, H::kOutput, 64, -1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CaptureFrame> frames{c.frame};
    const AmplitudeHistogram h = amplitude_histogram(frames, c.channel, c.source, c.bins);
    ASSERT_EQ(h.counts.size(), c.bins);
    EXPECT_EQ(h.channel, c.channel);
    EXPECT_EQ(h.total, 1u);
    EXPECT_EQ(h.below, static_cast<std::uint64_t>(c.below));
    EXPECT_EQ(h.above, static_cast<std::uint64_t>(c.above));
    EXPECT_EQ(h.non_finite, static_cast<std::uint64_t>(c.non_finite));
    std::uint64_t in_bins = 0;
    for (std::size_t j = 0; j < h.counts.size(); ++j) {
      in_bins += h.counts[j];
      if (c.bin >= 0 && j == static_cast<std::size_t>(c.bin)) {
        EXPECT_EQ(h.counts[j], 1u) << "bin " << j;
      }
    }
    EXPECT_EQ(in_bins, c.bin >= 0 ? 1u : 0u);
  }
  EXPECT_NEAR(histogram_sample(frame(1.0f, 0.0f), HistogramSettings::kMid, HistogramSettings::kInput), 0.7071f, 1e-4f);
}

TEST(AmplitudeHistogram, FullScaleSineFillsTheOuterBinsMost) {
  // 48 kHz, 997 Hz: many phases, peaks that reach +-1 exactly only where the sine does.
  std::vector<CaptureFrame> frames;
  for (int i = 0; i < 16384; ++i) {
    const float s = static_cast<float>(std::sin(2.0 * std::numbers::pi * 997.0 * i / 48000.0));
    frames.push_back(frame(s, -s));
  }
  const AmplitudeHistogram h = amplitude_histogram(frames, HistogramSettings::kLeft, HistogramSettings::kInput, 64);
  EXPECT_EQ(h.total, frames.size());
  EXPECT_EQ(h.above + h.below + h.non_finite, 0u);
  std::uint64_t sum = 0;
  for (const auto c : h.counts) sum += c;
  EXPECT_EQ(sum, frames.size());
  // The arcsine density: the edge bins hold the most, the middle the least.
  const auto [lo, hi] = std::minmax_element(h.counts.begin(), h.counts.end());
  EXPECT_TRUE(hi == h.counts.begin() || hi == h.counts.end() - 1);
  EXPECT_GT(h.counts.front(), 5 * h.counts[32]);
  EXPECT_GT(h.counts.back(), 5 * h.counts[31]);
  EXPECT_TRUE(lo - h.counts.begin() >= 24 && lo - h.counts.begin() <= 39);
}

}  // namespace
}  // namespace brimholt::eq
