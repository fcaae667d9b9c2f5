// The pitch detector on its own: its sizes per rate, what it finds in tones, silence and
// noise, the one-hop bridge, the jump guard, the choice of the tracked channel, and the
// wide-vector difference function against the narrow one.
#include "brim_tune/src/dsp/pitch_detector/pitch_detector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "brim_tune/tests/tune_signals.h"

namespace brimholt::tune {
namespace {

// Every estimate the detector returns for a stereo input, in order.
std::vector<PitchEstimate> run(PitchDetector& d, const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<PitchEstimate> out;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const PitchEstimate e = d.push(left[i], right[i]);
    if (e.state != VoiceState::None) out.push_back(e);
  }
  return out;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SizeCase {
  float rate;
  std::uint64_t window, decimation, decimated_len, hop;
  std::size_t tau_min, tau_max;
};

TEST(PitchDetector, SizesFollowTheRate) {
  const SizeCase cases[] = {
      {48000.0f, 2230, 4, 558, 512, 10, 240},
      {44100.0f, 2048, 4, 512, 470, 9, 221},
      {8000.0f, 512, 1, 512, 85, 6, 160},
      {4000.0f, 512, 1, 512, 85, 6, 160},  // below 8 kHz: as at 8 kHz
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.rate);
    const PitchDetector d(c.rate);
    EXPECT_EQ(d.window(), c.window);
    EXPECT_EQ(d.decimation(), c.decimation);
    EXPECT_EQ(d.decimated_len(), c.decimated_len);
    EXPECT_EQ(d.hop(), c.hop);
    EXPECT_EQ(d.shortest_lag(), c.tau_min);
    EXPECT_EQ(d.longest_lag(), c.tau_max);
  }
}

TEST(PitchDetector, FindsToneInItsRangeOnly) {
  struct Case {
    float rate, hz;
    bool voiced;
  };
  const Case cases[] = {
      {48000.0f, 440.0f, true}, {44100.0f, 110.0f, true}, {96000.0f, 880.0f, true},
      {8000.0f, 220.0f, true},  {48000.0f, 45.0f, false}, {8000.0f, 40.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hz << " Hz at " << c.rate);
    PitchDetector d(c.rate);
    const auto x = test::sine(static_cast<std::size_t>(c.rate), c.hz, c.rate);
    const auto estimates = run(d, x, x);
    ASSERT_GT(estimates.size(), 20u);
    // After the first window every estimate is settled.
    for (std::size_t i = 8; i < estimates.size(); ++i) {
      ASSERT_EQ(estimates[i].voiced(), c.voiced) << "hop " << i;
      if (c.voiced) {
        EXPECT_NEAR(estimates[i].hz, c.hz, c.hz * 0.003f) << "hop " << i;
      }
    }
    if (c.voiced) {
      EXPECT_GT(d.confidence(), 0.9f);
    }
  }
}

// The difference function and the decimation filter in 256-bit vectors (where the processor
// has them) against the 128-bit ones: every estimate and confidence the same, bit for bit, at rates whose lag
// ranges leave different remainders, on a tone, a jump and noise (both channels analysed).
TEST(PitchDetector, WideVectorsGiveTheSameEstimatesBitForBit) {
  for (const float rate : {48000.0f, 44100.0f, 8000.0f, 96000.0f, 22050.0f}) {
    SCOPED_TRACE(rate);
    const auto n = static_cast<std::size_t>(rate);
    const std::vector<float> left =
        concat(concat(test::sine(n / 2, 210.0f, rate), test::sine(n / 2, 470.0f, rate)), test::noise(n / 2, 7, 0.3f));
    const std::vector<float> right =
        concat(concat(test::noise(n / 2, 8, 0.01f), test::sine(n / 2, 330.0f, rate)), test::noise(n / 2, 9, 0.4f));
    PitchDetector wide(rate), narrow(rate);
    narrow.use_wide_vectors(false);
    std::size_t voiced = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const PitchEstimate a = wide.push(left[i], right[i]);
      const PitchEstimate b = narrow.push(left[i], right[i]);
      ASSERT_EQ(a.state, b.state) << "sample " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.hz), std::bit_cast<std::uint32_t>(b.hz)) << "sample " << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(wide.confidence()), std::bit_cast<std::uint32_t>(narrow.confidence()))
          << "sample " << i;
      ASSERT_EQ(wide.track_left(), narrow.track_left()) << "sample " << i;
      voiced += a.voiced() ? 1 : 0;
    }
    EXPECT_GT(voiced, 10u);
  }
}

TEST(PitchDetector, UnvoicedUntilHalfAWindowAndAfterReset) {
  PitchDetector d(48000.0f);
  const auto x = test::sine(48000, 300.0f, 48000.0f);
  auto estimates = run(d, x, x);
  EXPECT_FALSE(estimates[0].voiced());  // 512 samples seen: less than half the window
  EXPECT_TRUE(estimates.back().voiced());
  d.reset();
  EXPECT_TRUE(d.track_left());
  EXPECT_EQ(d.confidence(), 0.0f);
  estimates = run(d, x, x);
  EXPECT_FALSE(estimates[0].voiced());
  EXPECT_NEAR(estimates.back().hz, 300.0f, 1.0f);
}

TEST(PitchDetector, SilenceIsUnvoicedAtOnce) {
  PitchDetector d(48000.0f);
  // 40 hops of tone, then silence from a hop boundary.
  const auto x = concat(test::sine(40 * 512, 300.0f, 48000.0f), std::vector<float>(4 * 512, 0.0f));
  const auto estimates = run(d, x, x);
  ASSERT_EQ(estimates.size(), 44u);
  EXPECT_TRUE(estimates[39].voiced());
  EXPECT_FALSE(estimates[40].voiced());  // no bridge over a silent hop
}

TEST(PitchDetector, OneMissRepeatsTheEstimateTheSecondIsUnvoiced) {
  PitchDetector d(48000.0f);
  // A tone, then loud noise: the first hop the analysis fails on repeats the last estimate,
  // the next one is unvoiced.
  const auto x = concat(test::sine(40 * 512, 300.0f, 48000.0f), test::noise(20 * 512, 1, 0.5f));
  const auto estimates = run(d, x, x);
  std::size_t first_unvoiced = 0;
  for (std::size_t i = 40; i < estimates.size(); ++i) {
    if (!estimates[i].voiced()) {
      first_unvoiced = i;
      break;
    }
  }
  ASSERT_GT(first_unvoiced, 40u);
  EXPECT_TRUE(estimates[first_unvoiced - 1].voiced());
  EXPECT_EQ(estimates[first_unvoiced - 1].hz, estimates[first_unvoiced - 2].hz);  // the bridge: a repeat
  for (std::size_t i = first_unvoiced; i < estimates.size(); ++i) EXPECT_FALSE(estimates[i].voiced()) << i;
}

TEST(PitchDetector, JumpNeedsASecondHop) {
  PitchDetector d(48000.0f);
  // 200 Hz, then a glide of two hops into 450 Hz: the detector stays voiced across it.
  const auto low = test::sine(60 * 512, 200.0f, 48000.0f);
  const auto high = test::sine(60 * 512, 450.0f, 48000.0f);
  std::vector<float> x(low.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float g = i < 40 * 512 ? 0.0f : std::fmin(static_cast<float>(i - 40 * 512) / 1024.0f, 1.0f);
    x[i] = low[i] * (1.0f - g) + high[i] * g;
  }
  bool pending_seen = false;
  float previous = 0.0f;
  std::size_t hop = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const PitchEstimate e = d.push(x[i], x[i]);
    if (e.state == VoiceState::None) continue;
    ++hop;
    if (hop > 40 && d.jump_pending() && !pending_seen) {
      // The first hop that saw the jump keeps the old pitch ...
      pending_seen = true;
      EXPECT_TRUE(e.voiced());
      EXPECT_EQ(e.hz, previous);
      EXPECT_LT(e.hz, 300.0f);
    } else if (pending_seen && hop > 40 && !d.jump_pending() && previous < 300.0f) {
      // ... the next one near the new pitch confirms it.
      EXPECT_NEAR(e.hz, 450.0f, 2.0f);
    }
    if (e.voiced()) previous = e.hz;
  }
  EXPECT_TRUE(pending_seen);
  EXPECT_NEAR(previous, 450.0f, 1.0f);
}

TEST(PitchDetector, FollowsTheOnlyChannelWithSignal) {
  PitchDetector d(48000.0f);
  const auto x = test::sine(48000, 250.0f, 48000.0f);
  const std::vector<float> silent(x.size(), 0.0f);
  bool first = true;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const PitchEstimate e = d.push(silent[i], x[i]);
    if (e.voiced() && first) {
      first = false;
      EXPECT_FALSE(d.track_left());
    }
  }
  EXPECT_FALSE(first);
  EXPECT_FALSE(d.track_left());
}

TEST(PitchDetector, EqualChannelsNeverSwitch) {
  PitchDetector d(48000.0f);
  const auto x = concat(concat(test::sine(24000, 250.0f, 48000.0f), test::noise(12000, 1, 0.3f)),
                        test::sine(24000, 500.0f, 48000.0f));
  for (std::size_t i = 0; i < x.size(); ++i) {
    (void)d.push(x[i], x[i]);
    ASSERT_TRUE(d.track_left()) << i;
  }
}

TEST(PitchDetector, NonFiniteInputReadsAsSilence) {
  PitchDetector d(48000.0f);
  PitchDetector reference(48000.0f);
  auto x = test::sine(24000, 300.0f, 48000.0f);
  auto clean = x;
  for (std::size_t i = 0; i < x.size(); i += 97) {
    x[i] = i % 2 ? NAN : INFINITY;
    clean[i] = 0.0f;
  }
  const auto a = run(d, x, x);
  const auto b = run(reference, clean, clean);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].state, b[i].state);
    EXPECT_EQ(a[i].hz, b[i].hz);
  }
}

}  // namespace
}  // namespace brimholt::tune
