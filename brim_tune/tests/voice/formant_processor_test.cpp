// The formant processor: its block size per rate, the exact delay while inactive, ratio 1
// with the reference equal to the main signal, envelope differences applied up to +-24 dB
// from the first hop on, formants moved by the ratio, the clamped ratio range, silence,
// non-finite input and reset.
#include "brim_tune/src/dsp/formant/formant_processor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "brim_tune/tests/voice/voice_signals.h"

namespace brimholt::tune {
namespace {

struct BlockCase {
  float rate;
  std::size_t n;
};

TEST(FormantProcessor, BlockSizeFollowsTheRate) {
  const BlockCase cases[] = {{8000.0f, 512},   {4000.0f, 512},   {22050.0f, 1024}, {44100.0f, 2048},
                             {48000.0f, 2048}, {96000.0f, 4096}, {192000.0f, 8192}};
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(FormantProcessor::block_size_at(c.rate), c.n);
    const FormantProcessor p(c.rate);
    EXPECT_EQ(p.block_size(), c.n);
    EXPECT_EQ(p.latency(), c.n);
    EXPECT_EQ(p.envelope_size(), c.n / 2 + 1);
  }
}

// Runs main and dry through one processor; returns the output.
std::vector<float> run(FormantProcessor& p, const std::vector<float>& main, const std::vector<float>& dry, float ratio,
                       bool active) {
  std::vector<float> y(main.size());
  for (std::size_t t = 0; t < main.size(); ++t) y[t] = p.process_sample(main[t], dry[t], ratio, active);
  return y;
}

TEST(FormantProcessor, InactiveIsTheInputDelayedByTheBlock) {
  for (const float rate : {8000.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    auto p = std::make_unique<FormantProcessor>(rate);
    const std::size_t n = p->block_size();
    const std::vector<float> x = test::noise(5 * n, 1), dry = test::noise(5 * n, 2);
    const std::vector<float> y = run(*p, x, dry, 1.7f, false);
    for (std::size_t t = 0; t < y.size(); ++t) ASSERT_NEAR(y[t], t < n ? 0.0f : x[t - n], 1e-6f) << "sample " << t;
  }
}

// The output against the main input delayed by the block and scaled by `gain`: the largest
// error relative to the signal's peak, over the samples after the first block.
double delayed_error(const std::vector<float>& y, const std::vector<float>& x, std::size_t n, double gain) {
  double err = 0.0, peak = 0.0;
  for (std::size_t t = n; t < y.size(); ++t) {
    const double want = gain * static_cast<double>(x[t - n]);
    err = std::fmax(err, std::fabs(static_cast<double>(y[t]) - want));
    peak = std::fmax(peak, std::fabs(want));
  }
  return err / peak;
}

struct GainCase {
  double dry_db;      // the reference's level against the main signal
  double applied_db;  // what the output carries
};

TEST(FormantProcessor, AppliesTheEnvelopeDifferenceUpToTwentyFourDecibels) {
  // Ratio 1 throughout; the reference is the main signal scaled. Active from the first
  // sample: the first hop already reads the reference envelope of the same hop.
  const GainCase cases[] = {{0.0, 0.0}, {10.0, 10.0}, {-12.0, -12.0}, {30.0, 24.0}, {-30.0, -24.0}};
  for (const GainCase& c : cases) {
    SCOPED_TRACE(c.dry_db);
    auto p = std::make_unique<FormantProcessor>(48000.0f);
    const std::size_t n = p->block_size();
    const std::vector<float> x = test::noise(6 * n, 7, 0.3f);
    std::vector<float> dry(x.size());
    const auto scale = static_cast<float>(std::pow(10.0, c.dry_db / 20.0));
    for (std::size_t t = 0; t < x.size(); ++t) dry[t] = x[t] * scale;
    const std::vector<float> y = run(*p, x, dry, 1.0f, true);
    EXPECT_LT(delayed_error(y, x, n, std::pow(10.0, c.applied_db / 20.0)), 1e-4);
  }
}

TEST(FormantProcessor, RatioOneWithTheReferenceEqualToTheMainSignalPassesAVoiceThrough) {
  // A buzz with a few harmonics under noise: an envelope with shape, equal on both inputs.
  constexpr double kRate = 44100.0;
  auto p = std::make_unique<FormantProcessor>(static_cast<float>(kRate));
  const std::size_t n = p->block_size();
  std::vector<float> x = test::noise(8 * n, 3, 0.02f);
  for (std::size_t t = 0; t < x.size(); ++t)
    for (int h = 1; h <= 12; ++h)
      x[t] +=
          static_cast<float>(0.3 / h * std::sin(2.0 * std::numbers::pi * 150.0 * h * static_cast<double>(t) / kRate));
  const std::vector<float> y = run(*p, x, x, 1.0f, true);
  EXPECT_LT(delayed_error(y, x, n, 1.0), 1e-4);
}

// Energy of y between lo and hi Hz (steps of 25 Hz).
double band_energy(std::span<const float> y, double rate, double lo, double hi) {
  double e = 0.0;
  for (double f = lo; f <= hi; f += 25.0) e += std::pow(test::magnitude_at(y, f, rate), 2.0);
  return e;
}

TEST(FormantProcessor, TheRatioMovesTheReferenceFormant) {
  // The reference is noise through a resonance at 1 kHz, the main signal flat noise: the
  // output takes the resonance, moved by the ratio.
  constexpr double kRate = 48000.0;
  const std::vector<float> flat = test::noise(48000, 11, 0.3f);
  std::vector<float> resonant = test::noise(48000, 12, 0.01f);
  const double pole = 0.995, theta = 2.0 * std::numbers::pi * 1000.0 / kRate;
  double y1 = 0.0, y2 = 0.0;
  for (float& v : resonant) {
    const double y0 = static_cast<double>(v) + 2.0 * pole * std::cos(theta) * y1 - pole * pole * y2;
    y2 = y1;
    y1 = y0;
    v = static_cast<float>(y0);
  }
  struct MoveCase {
    float ratio;
    double peak_hz, away_hz;
  };
  for (const MoveCase& c :
       {MoveCase{1.0f, 1000.0, 2000.0}, MoveCase{2.0f, 2000.0, 1000.0}, MoveCase{0.5f, 500.0, 1000.0}}) {
    SCOPED_TRACE(c.ratio);
    auto p = std::make_unique<FormantProcessor>(static_cast<float>(kRate));
    const std::vector<float> y = run(*p, flat, resonant, c.ratio, true);
    const std::span<const float> tail(y.data() + 8192, y.size() - 8192);
    const double at_peak = band_energy(tail, kRate, c.peak_hz - 100.0, c.peak_hz + 100.0);
    const double away = band_energy(tail, kRate, c.away_hz - 100.0, c.away_hz + 100.0);
    EXPECT_GT(at_peak, 10.0 * away);  // more than 10 dB
  }
}

TEST(FormantProcessor, RatiosOutsideTheRangeActAsItsEnds) {
  const std::vector<float> x = test::noise(6000, 21), dry = test::noise(6000, 22);
  struct ClampCase {
    float given, acts_as;
  };
  for (const ClampCase& c :
       {ClampCase{0.1f, 0.25f}, ClampCase{10.0f, 4.0f}, ClampCase{std::numeric_limits<float>::quiet_NaN(), 1.0f}}) {
    SCOPED_TRACE(c.given);
    auto given = std::make_unique<FormantProcessor>(8000.0f);
    auto reference = std::make_unique<FormantProcessor>(8000.0f);
    EXPECT_EQ(run(*given, x, dry, c.given, true), run(*reference, x, dry, c.acts_as, true));
  }
}

TEST(FormantProcessor, SilenceStaysSilent) {
  auto p = std::make_unique<FormantProcessor>(48000.0f);
  const std::vector<float> zero(4 * p->block_size(), 0.0f);
  for (const float y : run(*p, zero, zero, 1.3f, true)) ASSERT_EQ(y, 0.0f);
  const float floor = std::log(1e-8f);
  for (const float e : p->reference_envelope()) ASSERT_NEAR(e, floor, 1e-4f);
  for (const float e : p->current_envelope()) ASSERT_NEAR(e, floor, 1e-4f);
}

TEST(FormantProcessor, NonFiniteInputIsReadAsZero) {
  auto p = std::make_unique<FormantProcessor>(8000.0f);
  const std::size_t n = p->block_size();
  std::vector<float> x = test::noise(4 * n, 31), dry = test::noise(4 * n, 32);
  x[100] = std::numeric_limits<float>::quiet_NaN();
  dry[300] = std::numeric_limits<float>::infinity();
  x[700] = -std::numeric_limits<float>::infinity();
  std::vector<float> clean_x = x, clean_dry = dry;
  clean_x[100] = clean_x[700] = clean_dry[300] = 0.0f;
  auto clean = std::make_unique<FormantProcessor>(8000.0f);
  EXPECT_EQ(run(*p, x, dry, 1.2f, true), run(*clean, clean_x, clean_dry, 1.2f, true));
  // ... and while only delaying.
  p->reset();
  clean->reset();
  EXPECT_EQ(run(*p, x, dry, 1.0f, false), run(*clean, clean_x, clean_dry, 1.0f, false));
}

TEST(FormantProcessor, EnvelopesKeepTheirValuesWhileInactive) {
  auto p = std::make_unique<FormantProcessor>(8000.0f);
  const std::size_t n = p->block_size();
  const std::vector<float> x = test::noise(3 * n, 41), loud = test::noise(3 * n, 42, 0.9f);
  run(*p, x, x, 1.0f, true);
  const std::vector<float> reference(p->reference_envelope().begin(), p->reference_envelope().end());
  run(*p, loud, loud, 1.0f, false);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), p->reference_envelope().begin()));
}

TEST(FormantProcessor, ResetPairStartsBothOver) {
  std::array<FormantProcessor, 2> pair{FormantProcessor(8000.0f), FormantProcessor(8000.0f)};
  const std::vector<float> x = test::noise(3000, 51), dry = test::noise(3000, 52);
  run(pair[0], x, dry, 1.5f, true);
  run(pair[1], dry, x, 0.7f, true);
  FormantProcessor::reset_pair(pair);
  for (FormantProcessor& p : pair) {
    for (const float e : p.reference_envelope()) ASSERT_EQ(e, 0.0f);
    FormantProcessor fresh(8000.0f);
    EXPECT_EQ(run(p, x, dry, 1.5f, true), run(fresh, x, dry, 1.5f, true));
  }
}

}  // namespace
}  // namespace brimholt::tune
