// The short-time transform with a sidechain: the overlap-add ring's timing and block order
// (every N / 4 samples, sidechain first, oldest sample first, the output N samples late),
// its reset, the window's overlap sums, the windowed transforms against the plain ones, a
// whole analysis-synthesis chain that returns its input delayed by N, and that none of it
// allocates or locks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "framework/dsp/fft.h"
#include "framework/dsp/overlap_add.h"
#include "framework/dsp/stft.h"
#include "framework/testing/torture/realtime_probe.h"

namespace brimholt::dsp {
namespace {

// Feeds the overlap-add ring one sample at a time through small step objects and compares the
// results with values worked out in the tests. At each hop the ring hands a step its two blocks,
// and what the step writes to its output span is added into later samples. One step records the
// blocks and applies a weight whose overlaps sum to 1, which checks the ring without any
// transform. The other runs analysis and synthesis inside the same ring. The inputs come from a
// seeded integer generator, so each run sees the same samples.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    // Only the top 24 bits are used, because a float holds integers of that size exactly; dividing
    // by 2^23 gives 0 to just under 2 before the shift to [-1, 1).
    v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return x;
}

// Records what it is handed, and returns the main block weighted so that four overlapping
// blocks sum to 1 (a periodic Hann window, halved).
struct RecordingStep {
  explicit RecordingStep(std::size_t block) : n(block) {}

  void sidechain_frame(std::span<const float> block) noexcept {
    order.push_back('s');
    side.assign(block.begin(), block.end());
  }
  void main_frame(std::span<const float> block, std::span<float> out) noexcept {
    order.push_back('m');
    main.assign(block.begin(), block.end());
    // Restarts at true on each call, so the flag describes the latest frame only. Each slot is
    // tested before it is overwritten.
    out_was_zero = true;
    for (std::size_t j = 0; j < n; ++j) {
      out_was_zero = out_was_zero && out[j] == 0.0f;
      // Dividing by n, not n - 1, makes the overlaps sum exactly: with n = 8, slots 0, 2, 4 and 6
      // get the weights 0, 0.25, 0.5 and 0.25.
      const double hann =
          0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
      out[j] = block[j] * static_cast<float>(0.5 * hann);
    }
  }

  std::size_t n;
  std::vector<char> order;
  std::vector<float> side, main;
  bool out_was_zero = false;
};

TEST(SidechainOverlapAdd, FrameStepsEveryHopSidechainFirstInTimeOrder) {
  constexpr std::size_t kN = 16;
  SidechainOverlapAdd ola(kN);
  EXPECT_EQ(ola.hop_size(), 4u);
  EXPECT_EQ(ola.latency(), kN);
  RecordingStep step(kN);
  for (std::size_t t = 0; t < 40; ++t) {
    // The sidechain carries the negated main sample, so swapped inputs show up as a wrong sign.
    ola.process_sample(static_cast<float>(t + 1), -static_cast<float>(t + 1), step);
    const std::size_t hops = (t + 1) / 4;
    // Checked after every sample, not just at hops, so a frame that runs early or late fails at
    // once.
    ASSERT_EQ(step.order.size(), 2 * hops) << "after sample " << t;
    if ((t + 1) % 4 != 0) continue;
    EXPECT_EQ(step.order[2 * hops - 2], 's');
    EXPECT_EQ(step.order[2 * hops - 1], 'm');
    EXPECT_TRUE(step.out_was_zero);
    // The block ends with the newest sample; before the first N samples it starts with zeros.
    for (std::size_t j = 0; j < kN; ++j) {
      // Signed, because the index goes below zero: at t = 7, slot 8 has age 7 and expects sample
      // 0, value 1, while slot 7 maps to sample -1 and expects 0.
      const auto age = static_cast<std::int64_t>(kN - 1 - j);
      const auto sample = static_cast<std::int64_t>(t) - age;
      const float want = sample < 0 ? 0.0f : static_cast<float>(sample + 1);
      EXPECT_EQ(step.main[j], want) << "sample " << t << " slot " << j;
      EXPECT_EQ(step.side[j], -want) << "sample " << t << " slot " << j;
    }
  }
}

TEST(SidechainOverlapAdd, UnitOverlapGivesTheInputDelayedByTheBlock) {
  for (const std::size_t n : {8u, 64u, 2048u}) {
    SCOPED_TRACE(n);
    SidechainOverlapAdd ola(n);
    RecordingStep step(n);
    // The three extra samples end the run partway through a hop at each of these sizes.
    const std::vector<float> x = noise(5 * n + 3, 7);
    for (std::size_t t = 0; t < x.size(); ++t) {
      const float y = ola.process_sample(x[t], 0.0f, step);
      const float want = t < n ? 0.0f : x[t - n];
      // A tolerance is needed because each output is a sum of separately rounded products.
      ASSERT_NEAR(y, want, 1e-6f) << "sample " << t;
    }
  }
}

TEST(SidechainOverlapAdd, ResetStartsOver) {
  constexpr std::size_t kN = 32;
  SidechainOverlapAdd used(kN), fresh(kN);
  RecordingStep a(kN), b(kN);
  const std::vector<float> x = noise(200, 3);
  // 77 is nine hops of 8 plus 5 samples, so the reset has to clear a partly filled hop as well as
  // pending output.
  for (std::size_t t = 0; t < 77; ++t) used.process_sample(x[t], x[t], a);  // mid-hop
  used.reset();
  for (std::size_t t = 0; t < x.size(); ++t) {
    // Exact equality is fair, as both rings do the same arithmetic after the reset. Step a keeps
    // its old records, but they do not affect its output.
    ASSERT_EQ(used.process_sample(x[t], 0.5f, a), fresh.process_sample(x[t], 0.5f, b)) << t;
  }
  EXPECT_EQ(a.side, b.side);
}

TEST(SidechainOverlapAdd, BlockSizesThatAreNoMultipleOfFourAreRefused) {
  EXPECT_THROW(SidechainOverlapAdd(0), std::invalid_argument);
  EXPECT_THROW(SidechainOverlapAdd(18), std::invalid_argument);
  // 12 is no power of two; the ring needs only whole hops, while the transform is stricter.
  EXPECT_NO_THROW(SidechainOverlapAdd(12));
}

TEST(Stft, WindowIsTheSquareRootOfAPeriodicHann) {
  constexpr std::size_t kN = 512;
  Stft stft(kN);
  const auto w = stft.window();
  ASSERT_EQ(w.size(), kN);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[kN / 2], 1.0f);
  EXPECT_FLOAT_EQ(w[kN / 4] * w[kN / 4], 0.5f);
  // Analysis and synthesis windows over four hops: 2 at every sample.
  for (std::size_t i = 0; i < kN / 4; ++i) {
    float sum = 0.0f;
    // Squaring applies the window twice. The four Hann values lie a quarter period apart, so their
    // cosine terms cancel and leave 4 * 0.5 = 2.
    for (std::size_t h = 0; h < 4; ++h) sum += w[i + h * kN / 4] * w[i + h * kN / 4];
    ASSERT_NEAR(sum, 2.0f, 1e-6f) << i;
  }
}

TEST(Stft, AnalysisIsTheWindowedTransformWithNonFiniteSamplesAsZero) {
  constexpr std::size_t kN = 256;
  Stft stft(kN);
  std::vector<float> block = noise(kN, 11);
  block[10] = std::numeric_limits<float>::quiet_NaN();
  block[100] = std::numeric_limits<float>::infinity();
  block[200] = -std::numeric_limits<float>::infinity();
  std::vector<float> windowed(kN);
  // The bad slots are zeroed before the transform, since a single NaN would spread through its
  // sums into the bins.
  for (std::size_t i = 0; i < kN; ++i) windowed[i] = std::isfinite(block[i]) ? block[i] * stft.window()[i] : 0.0f;
  RealFft plain(kN);
  std::vector<Complex> want(stft.bin_count()), got(stft.bin_count());
  plain.forward(windowed, want);
  stft.analyse(block, got);
  for (std::size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got[k], want[k]) << "bin " << k;
  }
}

// A whole chain: analyse, leave the bins alone, synthesise with the unity scale.
struct IdentityStft {
  explicit IdentityStft(std::size_t block) : stft(block), bins(stft.bin_count()) {}
  void sidechain_frame(std::span<const float>) noexcept {}
  void main_frame(std::span<const float> block, std::span<float> out) noexcept {
    stft.analyse(block, bins);
    stft.synthesise(bins, out, Stft::kUnityScale / static_cast<float>(stft.block_size()));
  }
  // Must stay declared before bins, whose size is read from it during construction.
  Stft stft;
  std::vector<Complex> bins;
};

TEST(Stft, AnalysisAndSynthesisReturnTheInputDelayedByTheBlock) {
  for (const std::size_t n : {512u, 2048u, 8192u}) {
    SCOPED_TRACE(n);
    SidechainOverlapAdd ola(n);
    IdentityStft step(n);
    const std::vector<float> x = noise(4 * n, 5);
    for (std::size_t t = 0; t < x.size(); ++t) {
      const float y = ola.process_sample(x[t], 0.0f, step);
      // Looser than the ring-only test, because the forward and inverse transforms add their own
      // rounding.
      ASSERT_NEAR(y, t < n ? 0.0f : x[t - n], 2e-5f) << "sample " << t;
    }
  }
}

TEST(Stft, RefusesBlocksThatAreNotPowersOfTwo) {
  EXPECT_THROW(Stft(0), std::invalid_argument);
  // 4 is a power of two and is still refused, so the size has a lower limit too.
  EXPECT_THROW(Stft(4), std::invalid_argument);
  EXPECT_THROW(Stft(768), std::invalid_argument);
}

TEST(Stft, FramesNeitherAllocateNorLock) {
  using testing::RealtimeProbe;
  if (!RealtimeProbe::available()) GTEST_SKIP() << "the real-time probe is compiled out in sanitizer builds";
  constexpr std::size_t kN = 1024;
  SidechainOverlapAdd ola(kN);
  IdentityStft step(kN);
  const std::vector<float> x = noise(8 * kN, 9);
  float sink = 0.0f;
  // The ring, step and input are built before this point because their construction may allocate;
  // only the sample loop and the reset are measured.
  RealtimeProbe::reset();
  RealtimeProbe::arm();
  for (const float v : x) sink += ola.process_sample(v, v, step);
  ola.reset();
  RealtimeProbe::disarm();
  const auto counts = RealtimeProbe::counts();
  EXPECT_EQ(counts.heap(), 0u) << counts.describe_heap();
  EXPECT_EQ(counts.locks(), 0u) << counts.describe_locks();
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace brimholt::dsp
