// The complementary band split, the multiband path and the static EQ of the distortion engine.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "brimholt_distortion/src/dsp/engine/distortion_engine.h"

namespace brimholt::distortion {
namespace {

// Feeds fixed sine mixtures through BandSplit and DistortionEngine sample by sample and checks
// outputs, filter states and fade weights. Settings are passed with every process call, so a test
// changes a setting simply by passing another value from some sample on. Many checks run two
// engines side by side, or an engine against a formula, and compare bit patterns, so a changed
// order of float operations can fail them. Engines and splits carry state from call to call, so
// compared ones must get equally long runs of samples.
std::vector<StereoFrame> sines(std::size_t n, float rate) {
  std::vector<StereoFrame> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / rate;
    // The left channel has one tone for each band at the usual corners of 250 and 4000 Hz: 110,
    // 1500 and 9000 Hz. The right has only 700 Hz, in the mid band.
    out[i] = {0.3f * std::sin(6.2831853f * 110.0f * t) + 0.2f * std::sin(6.2831853f * 1500.0f * t) +
                  0.1f * std::sin(6.2831853f * 9000.0f * t),
              0.4f * std::sin(6.2831853f * 700.0f * t)};
  }
  return out;
}

// Comparing bits tells -0 from +0, which a float comparison treats as equal.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

TEST(BandSplit, TheThreeBandsAddUpToTheInput) {
  BandSplit split(48000.0f);
  const auto in = sines(4000, 48000.0f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The low corner jumps from 250 to 900 Hz at sample 2000 with the filter states kept; the sum
    // must hold through the jump as well.
    const float low = i < 2000 ? 250.0f : 900.0f;  // moving corners too
    const BandSplit::Bands b = split.process(in[i], low, 4000.0f);
    // The tolerance is about three float steps at this level, room for rounding in the additions
    // but not for a real gap between the bands.
    ASSERT_NEAR(b.low.left + b.mid.left + b.high.left, in[i].left, 2e-7f) << i;
    ASSERT_NEAR(b.low.right + b.mid.right + b.high.right, in[i].right, 2e-7f) << i;
  }
}

TEST(BandSplit, CornersStayApartAndBelowTheRatesLimit) {
  struct Case {
    float rate, low_in, high_in, low, high;
  };
  // The high corner is raised to at least 1.05 times the low one and capped at 0.49 times the
  // rate. Where the cap leaves too little room the low corner gives way: at 1000 Hz, 1800 and
  // 20000 become 490 / 1.05 = 466.67 and 490. The low corner also has a floor of 20 Hz.
  const Case cases[] = {
      {48000.0f, 250.0f, 4000.0f, 250.0f, 4000.0f},
      {32000.0f, 250.0f, 20000.0f, 250.0f, 15680.0f},  // 0.49 x 32 kHz
      {1000.0f, 1800.0f, 20000.0f, 490.0f / 1.05f, 490.0f},
      {1000.0f, 20.0f, 2000.0f, 20.0f, 490.0f},
      {48000.0f, 1800.0f, 1800.0f, 1800.0f, 1890.0f},  // 1.05 apart at least
      {48000.0f, 5.0f, 2000.0f, 20.0f, 2000.0f},
  };
  for (const Case& c : cases) {
    const BandSplit::Corners k = BandSplit(c.rate).corners(c.low_in, c.high_in);
    EXPECT_FLOAT_EQ(k.low, c.low) << c.rate << " " << c.low_in;
    EXPECT_FLOAT_EQ(k.high, c.high) << c.rate << " " << c.high_in;
  }
  // The engine runs its split at max(rate, 1000).
  DistortionEngine e(500.0f);
  DistortionSettings s;
  s.crossover_low = 1800.0f;
  s.crossover_high = 20000.0f;
  // The crossover settings reach the engine only through process, so one sample has to run before
  // the corners are read.
  e.process({0.1f, 0.1f}, s);
  // 0.49 x 1000; taken from the 500 Hz given to the constructor it would be 245.
  EXPECT_FLOAT_EQ(e.split().high_corner, 490.0f);
  EXPECT_LE(e.split().low_corner, 466.67f);
}

TEST(BandSplit, ANonFiniteStateStartsAgainFromZero) {
  BandSplit split(48000.0f);
  // One channel gets infinity and the other a subnormal number, so a single call covers a state
  // that is not finite and one too small to be normal. Both must end as +0, not -0.
  split.process({std::numeric_limits<float>::infinity(), 1e-41f}, 250.0f, 4000.0f);
  for (float s : {split.low_state[0], split.low_state[1], split.high_state[0], split.high_state[1]})
    EXPECT_EQ(bits(s), 0u);
}

TEST(Multiband, AllBandsDisabledDeliversTheTrimmedInput) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.multiband = true;
  s.band_enabled = {false, false, false};
  s.input = 6.0f;
  s.volume = 1.0f;
  s.saturation = 1.0f;
  // +6 dB is a factor of about 1.995. The bits must match from the first samples on, so the trim
  // starts at its target without a glide, and full saturation has no effect while no band is
  // enabled.
  const float g = std::pow(10.0f, 6.0f / 20.0f);
  const auto in = sines(2000, 48000.0f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const StereoFrame out = e.process(in[i], s);
    ASSERT_EQ(bits(out.left), bits(core::zero_if_not_normal(g * in[i].left))) << i;
    ASSERT_EQ(bits(out.right), bits(core::zero_if_not_normal(g * in[i].right))) << i;
  }
}

TEST(Multiband, OnlyTheMidBandIsSaturatedTheOthersPassUntouched) {
  constexpr float kRate = 48000.0f;
  DistortionEngine e(kRate);
  DistortionSettings s;
  s.multiband = true;
  s.band_enabled = {false, true, false};
  s.volume = 1.0f;
  s.saturation = 0.7f;
  s.model = DistortionModel::Overdrive;
  // The reference: the mid band of a split of its own through a full-band engine.
  BandSplit split(kRate);
  // The reference engine has its own state and sees just the mid band, from the first sample on,
  // so its history matches that of the mid band inside e.
  DistortionEngine full(kRate);
  DistortionSettings f = s;
  f.multiband = false;
  const auto in = sines(3000, kRate);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const BandSplit::Bands b = split.process(in[i], s.crossover_low, s.crossover_high);
    const StereoFrame mid = full.process(b.mid, f);
    const StereoFrame out = e.process(in[i], s);
    // The engine adds the change made to the mid band to the input instead of summing three bands.
    // The low and high bands thus pass without rounding from the split, and the expected value
    // must use the same order of operations to match in every bit.
    ASSERT_EQ(bits(out.left), bits(core::zero_if_not_normal(in[i].left + (mid.left - b.mid.left)))) << i;
    ASSERT_EQ(bits(out.right), bits(core::zero_if_not_normal(in[i].right + (mid.right - b.mid.right)))) << i;
  }
}

TEST(Multiband, ABandsDriveOffsetRaisesItsPreGain) {
  DistortionEngine flat(48000.0f), driven(48000.0f);
  DistortionSettings s;
  s.multiband = true;
  s.band_enabled = {false, true, false};
  s.saturation = 0.0f;  // pre-gain 1 x band gain
  s.model = DistortionModel::Drive;
  s.character = DistortionCharacter::Clean;  // linear below 1.35
  s.volume = 1.0f;
  DistortionSettings d = s;
  d.band_drive[1] = 6.0f;
  const auto in = sines(2000, 48000.0f);
  // A sum of more than 10 over 2000 samples means an average difference above 0.005 per sample,
  // far beyond rounding.
  double difference = 0.0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const StereoFrame a = flat.process(in[i], s), b = driven.process(in[i], d);
    difference += static_cast<double>(std::fabs(b.left - a.left));
  }
  EXPECT_GT(difference, 10.0) << "+6 dB doubles the mid band's gain into the clipper";
}

TEST(StaticEq, SwitchingItOffFadesEveryNodeOver20ms) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.eq_enabled = true;
  for (std::size_t n = 0; n < kEqNodeCount; ++n) s.eq_nodes[n].gain = 8.0f;
  for (int i = 0; i < 100; ++i) e.process({0.1f, 0.1f}, s);
  // Only 100 samples have run, well short of the 960 of a fade, yet the gain is the full 8 dB: an
  // engine takes its first settings at once, and only later switching fades.
  for (std::size_t n = 0; n < kEqNodeCount; ++n) EXPECT_EQ(e.eq_filter(n).gain_db, 8.0f);
  s.eq_enabled = false;
  for (std::uint32_t k = 1; k <= 960; ++k) {
    e.process({0.1f, 0.1f}, s);
    // Halfway through the 960 samples, 20 ms at 48 kHz, the weight is 1 - 480 / 960 = 0.5 and the
    // gain 8 x 0.5 = 4 dB.
    if (k == 480)
      for (std::size_t n = 0; n < kEqNodeCount; ++n) {
        EXPECT_FLOAT_EQ(e.eq_node_weight(n), 0.5f);
        EXPECT_FLOAT_EQ(e.eq_filter(n).gain_db, 4.0f) << "the gain in dB scales with the fade";
      }
  }
  // The weight has to land on exactly 0, and the filter memories must be cleared with it, so that
  // a later fade-in starts without remains of the old signal.
  for (std::size_t n = 0; n < kEqNodeCount; ++n) {
    EXPECT_EQ(e.eq_node_weight(n), 0.0f);
    EXPECT_EQ(e.eq_filter(n).z1, 0.0f);
    EXPECT_EQ(e.eq_filter(n).z2, 0.0f);
  }
}

// Once the EQ is off and faded out it does no work; switched on again it fades in exactly as
// it does in an engine whose EQ was never on.
TEST(StaticEq, SwitchedOnAgainAfterFadingOutItFadesInAsIfNeverOn) {
  DistortionEngine again(48000.0f), never(48000.0f);
  DistortionSettings on;
  on.eq_enabled = true;
  for (std::size_t n = 0; n < kEqNodeCount; ++n) on.eq_nodes[n].gain = n % 2 ? -5.0f : 7.0f;
  DistortionSettings off = on;
  off.eq_enabled = false;
  const auto in = sines(6000, 48000.0f);
  for (std::size_t i = 0; i < 500; ++i) {
    again.process(in[i], on);
    never.process(in[i], off);
  }
  for (std::size_t i = 500; i < 3000; ++i) {
    const StereoFrame a = again.process(in[i], off), b = never.process(in[i], off);
    // The fade-out covers samples 500 to 1459. Before 1460 the two engines may differ; from there
    // on they must agree.
    if (i >= 500 + 960) {
      ASSERT_EQ(bits(a.left), bits(b.left)) << i;
    }
  }
  // Both are switched on at sample 3000, so the bits are compared all through the fade-in and for
  // about 2000 samples after it.
  for (std::size_t i = 3000; i < 6000; ++i) {
    const StereoFrame a = again.process(in[i], on), b = never.process(in[i], on);
    ASSERT_EQ(bits(a.left), bits(b.left)) << i;
    ASSERT_EQ(bits(a.right), bits(b.right)) << i;
  }
  EXPECT_EQ(again.eq_node_weight(0), 1.0f);
}

TEST(StaticEq, ANodeAt0dBIsBypassedWithClearedStates) {
  DistortionEngine with(48000.0f), without(48000.0f);
  DistortionSettings s;
  s.eq_enabled = true;
  s.eq_nodes[1].gain = 6.0f;
  DistortionSettings off = s;
  off.eq_nodes[1].enabled = false;
  const auto in = sines(3000, 48000.0f);
  for (std::size_t i = 0; i < 1000; ++i) {
    with.process(in[i], s);
    without.process(in[i], off);
  }
  // Shows that the filter really ran, since the zero checks below would also pass for a node that
  // had been idle.
  EXPECT_NE(with.eq_filter(1).z1, 0.0f);
  s.eq_nodes[1].gain = 0.0f;
  // From here both engines get the same settings, so a difference could come only from what the
  // first 1000 samples left behind. The node must drop out on the first sample at 0 dB, without a
  // fade.
  off = s;
  for (std::size_t i = 1000; i < 2000; ++i) {
    const StereoFrame a = with.process(in[i], s), b = without.process(in[i], off);
    ASSERT_EQ(bits(a.left), bits(b.left)) << i;
    ASSERT_EQ(with.eq_filter(1).z1, 0.0f);
    ASSERT_EQ(with.eq_filter(1).z2, 0.0f);
  }
}

TEST(StaticEq, ANodesFrequencyStaysBelow49PercentOfTheRate) {
  DistortionEngine e(32000.0f);
  DistortionSettings s;
  s.eq_enabled = true;
  s.eq_nodes[3] = {22000.0f, 6.0f, 0.707f, true};
  e.process({0.1f, 0.1f}, s);
  // 15680 Hz instead of the requested 22000, which lies above half the rate, 16000 Hz.
  EXPECT_FLOAT_EQ(e.eq_filter(3).frequency, 0.49f * 32000.0f);
}

TEST(Multiband, OneHugeSampleLeavesTheNextOutputFinite) {
  DistortionEngine e(48000.0f);
  DistortionSettings s;
  s.multiband = true;
  s.input = 24.0f;
  s.volume = 1.0f;
  const auto in = sines(600, 48000.0f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    StereoFrame x = in[i];
    // +24 dB is a factor of about 15.8, so the largest float overflows to infinity in the trim on
    // the left, while the right channel starts out as NaN.
    if (i == 300) x = {std::numeric_limits<float>::max(), std::numeric_limits<float>::quiet_NaN()};
    const StereoFrame out = e.process(x, s);
    ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right)) << i;
    // Finite alone would also be met by an engine gone silent, so the left output must carry
    // signal again from the very next sample.
    if (i > 300 && i < 320) {
      EXPECT_NE(out.left, 0.0f) << i;
    }
  }
}

}  // namespace
}  // namespace brimholt::distortion
