// The view's analyses without drawing: the buffers each kind gets, the number formats, the
// reference lag estimator against a naive normalised cross-correlation, the pitch estimator
// on tones, silence and noise, the note names, and the capture length each kind asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/lag_estimator.h"
#include "brimholt_analysis/src/view/pitch_estimator.h"
#include "brimholt_analysis/src/view/view_format.h"

namespace brimholt::analysis {
namespace {

// The same seed gives the same sequence, so the tests are repeatable, and different seeds give
// signals that can serve as unrelated noise.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  for (float& v : x) {
    // The unsigned multiplication is meant to wrap modulo 2^32.
    seed = seed * 1664525u + 1013904223u;
    // Dropping the low 8 bits, the weakest of such a generator, leaves 24 bits, which float holds
    // exactly. Dividing by 2^23 and subtracting 1 maps them to [-1, 1); 8388608 becomes 0.
    v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return x;
}

std::vector<float> sine(std::size_t n, double f, double rate, double amplitude = 0.5) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / rate));
  return x;
}

// The capacities equal the history lengths of the same kinds in the shared record. Kind 14
// constructs a view with no buffers, whereas AnalysisShared::create(14) throws.
TEST(AnalysisViewBuffers, EachKindGetsWhatItsDisplaysUse) {
  struct Case {
    AnalysisKind kind;
    std::size_t window, channel, reference;
    bool spectrum, lag, pitch;
  };
  for (const Case& c :
       {Case{7, 65536, 65536, 0, false, false, true}, Case{13, 524288, 524288, 524288, true, true, false},
        Case{8, 32768, 32768, 32768, false, true, false}, Case{1, 0, 0, 0, true, false, false},
        Case{4, 0, 0, 0, false, false, false}, Case{14, 0, 0, 0, false, false, false}}) {
    SCOPED_TRACE(c.kind);
    const AnalysisView view(c.kind);
    // Nothing has been read yet, so what is checked is the reserved capacity, not the size.
    EXPECT_EQ(view.window.capacity(), c.window);
    EXPECT_EQ(view.channel_samples.capacity(), c.channel);
    EXPECT_EQ(view.reference_samples.capacity(), c.reference);
    EXPECT_EQ(view.display_spectrum.size(), c.spectrum ? 2049u * 4u : 0u);
    EXPECT_EQ(view.spectrum_back.size(), view.display_spectrum.size());
    EXPECT_EQ(view.lag_workspace != nullptr, c.lag);
    EXPECT_EQ(view.pitch != nullptr, c.pitch);
    EXPECT_EQ(view.threshold_edit.tag, core::LineEdit::kNoInteraction);
    EXPECT_EQ(view.last_written, AnalysisView::kNone);
  }
}

TEST(ViewFormat, LevelsAndNumbers) {
  // NaN drops the unit, while minus infinity on the next line keeps it.
  EXPECT_EQ(format_level(NAN, "dBFS"), "\xE2\x80\x94");
  EXPECT_EQ(format_level(-INFINITY, "dBFS"), "\xE2\x88\x92\xE2\x88\x9E dBFS");
  // A small negative value rounds to zero but keeps its sign.
  EXPECT_EQ(format_level(-0.004f, "dB"), "-0.00 dB");
  // The float nearest to 12.345 lies slightly above it, so two decimals give 12.35.
  EXPECT_EQ(format_level(-12.345f, "dBFS"), "-12.35 dBFS");
  EXPECT_EQ(fixed(3.0, 0), "3");
  EXPECT_EQ(signed_fixed(0.0, 1), "+0.0");
  EXPECT_EQ(shortest(20.0f), "20");
  EXPECT_EQ(shortest(1.25f), "1.25");
}

// A positive lag means that the reference comes later than the main signal. The peak keeps its
// sign, so an inverted reference reads -1 at lag 0 instead of being missed.
TEST(ReferenceLag, FindsDelayAndPolarity) {
  const std::vector<float> a = noise(8192, 3);
  std::vector<float> inverted(a.size()), delayed(a.size(), 0.0f);
  for (std::size_t i = 0; i < a.size(); ++i) inverted[i] = -a[i];
  // The first 37 samples stay zero. At lag 37 they fall outside the overlap, so the normalised
  // peak is still close to 1.
  for (std::size_t i = 37; i < a.size(); ++i) delayed[i] = a[i - 37];
  // One workspace serves all the cases, so results left by one call must not leak into the next.
  LagWorkspace ws;
  struct Case {
    const std::vector<float>* reference;
    std::int32_t lag;
    float peak;
  };
  for (const Case& c : {Case{&a, 0, 1.0f}, Case{&inverted, 0, -1.0f}, Case{&delayed, 37, 1.0f}}) {
    const auto r = estimate_reference_lag(ws, a, *c.reference, 2048);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lag, c.lag);
    EXPECT_NEAR(r->peak, c.peak, 1e-3);
    EXPECT_GT(r->reliability, 0.9f);
  }
}

TEST(ReferenceLag, RefusesWhatItCannotMeasure) {
  LagWorkspace ws;
  const std::vector<float> a = noise(4096, 5);
  const std::vector<float> tone = sine(8192, 1000.0, 48000.0);
  const std::vector<float> silence(4096, 0.0f);
  // The period is 48 samples, so lags of 0, 48, 96 and so on match about equally well within
  // +-2048.
  EXPECT_FALSE(estimate_reference_lag(ws, tone, tone, 2048)) << "a periodic signal has no single peak";
  EXPECT_FALSE(estimate_reference_lag(ws, std::span(a).first(63), std::span(a).first(63), 2048));
  EXPECT_FALSE(estimate_reference_lag(ws, a, a, 0));
  // Silence has no energy to normalise by, and it must be refused on either side.
  EXPECT_FALSE(estimate_reference_lag(ws, a, silence, 2048));
  EXPECT_FALSE(estimate_reference_lag(ws, silence, a, 2048));
}

// The searched range is the smallest of the requested lag, 2048 and half the sample count.
TEST(ReferenceLag, SearchesAtMost2048AndHalfTheSamples) {
  LagWorkspace ws;
  // A delay inside the signal but outside the searched range is not found.
  const std::vector<float> a = noise(1000, 9);
  // Half of 1000 samples is 500, so a delay of 520 lies just outside, although 4096 was asked for.
  std::vector<float> late(a.size(), 0.0f);
  for (std::size_t i = 520; i < a.size(); ++i) late[i] = a[i - 520];
  const auto within = estimate_reference_lag(ws, a, late, 4096);  // searched: +-500
  // Both no result and some other lag are acceptable; only reporting the unsearched delay is
  // wrong.
  EXPECT_TRUE(!within || within->lag != 520);
  const std::vector<float> b = noise(32768, 11);
  std::vector<float> far(b.size(), 0.0f);
  for (std::size_t i = 2100; i < b.size(); ++i) far[i] = b[i - 2100];
  const auto capped = estimate_reference_lag(ws, b, far, 8192);  // searched: +-2048
  EXPECT_TRUE(!capped || capped->lag != 2100);
  // The counterpart to the capped case: with the same signal and request, a delay of 2000 lies
  // inside the cap and must be found, so the misses above come from the range and not from the
  // signal length.
  std::vector<float> near(b.size(), 0.0f);
  for (std::size_t i = 2000; i < b.size(); ++i) near[i] = b[i - 2000];
  const auto found = estimate_reference_lag(ws, b, near, 8192);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->lag, 2000);
}

TEST(ReferenceLag, MatchesANaiveNormalisedCrossCorrelation) {
  LagWorkspace ws;
  const std::size_t n = 2000;
  const std::vector<float> a = noise(n, 21);
  std::vector<float> b = noise(n, 22);
  // Noise at half amplitude lowers the expected peak to about 1 / sqrt(1.25) = 0.89, so the match
  // is clear but not perfect.
  for (std::size_t i = 13; i < n; ++i) b[i] = 0.5f * b[i] + a[i - 13];  // correlated at lag 13
  const auto r = estimate_reference_lag(ws, a, b, 300);
  ASSERT_TRUE(r);
  // The means are taken once over the whole signals, while the energies below are summed over each
  // lag's overlap. The estimator is held to 1e-5, so changing either convention there can break
  // the comparison.
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ma += static_cast<double>(a[i]);
    mb += static_cast<double>(b[i]);
  }
  ma /= static_cast<double>(n);
  mb /= static_cast<double>(n);
  std::int32_t best_lag = 0;
  double best = -1.0;
  for (std::int32_t lag = -300; lag <= 300; ++lag) {
    double s = 0, ea = 0, eb = 0;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(n); ++i) {
      const std::int64_t j = i + lag;
      // Only overlapping pairs count: lag 13 leaves 1987 of them and lag 300 leaves 1700.
      if (j < 0 || j >= static_cast<std::int64_t>(n)) continue;
      const double x = static_cast<double>(a[static_cast<std::size_t>(i)]) - ma;
      const double y = static_cast<double>(b[static_cast<std::size_t>(j)]) - mb;
      s += x * y;
      ea += x * x;
      eb += y * y;
    }
    const double rr = s / std::sqrt(ea * eb);
    // The workspace keeps lag 0 at index 2048 whatever range was asked for, so this loop reads
    // indices 1748 to 2348.
    EXPECT_NEAR(ws.correlation[static_cast<std::size_t>(2048 + lag)], rr, 1e-5) << lag;
    // The magnitude decides, so a strong negative correlation could win too; on a tie the lower
    // lag stays.
    if (std::fabs(rr) > best) {
      best = std::fabs(rr);
      best_lag = lag;
    }
  }
  EXPECT_EQ(r->lag, best_lag);
  EXPECT_EQ(r->lag, 13);
}

// The cases fit a step of rate / 12000 rounded down, but at least 1: 44100 gives 3 and a decimated
// rate of 14700. The longest lag covers a 50 Hz period, rounded up: 11025 / 50 = 220.5 gives 221.
// The shortest lag at 12000 Hz, 10 samples, corresponds to 1200 Hz.
TEST(PitchPlan, DecimationAndLagsFollowTheRate) {
  struct Case {
    float rate;
    std::size_t step;
    float decimated;
    std::size_t max_lag, min_lag;
  };
  for (const Case& c : {Case{48000, 4, 12000, 240, 10}, Case{44100, 3, 14700, 294, 12}, Case{11025, 1, 11025, 221, 9},
                        Case{96000, 8, 12000, 240, 10}}) {
    const PitchPlan p = pitch_plan(c.rate);
    EXPECT_EQ(p.step, c.step) << c.rate;
    EXPECT_FLOAT_EQ(p.decimated_rate, c.decimated) << c.rate;
    EXPECT_EQ(p.max_lag, c.max_lag) << c.rate;
    EXPECT_EQ(p.min_lag, c.min_lag) << c.rate;
  }
}

TEST(PitchEstimator, ReadsTonesAcrossItsRangeAtCommonRates) {
  PitchEstimator estimator;
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const double f : {55.0, 82.4, 110.0, 196.0, 440.0, 659.3, 1100.0}) {
      const auto r =
          estimator.estimate(sine(static_cast<std::size_t>(0.12f * rate), f, static_cast<double>(rate)), rate);
      ASSERT_TRUE(r) << f << " Hz at " << rate;
      // Comparing notes catches octave errors, the typical slip of a period search.
      EXPECT_EQ(note_of(r->frequency, 440.0f).note, note_of(static_cast<float>(f), 440.0f).note) << f << " at " << rate;
      // At 48 kHz the plan decimates to 12 kHz, where 1100 Hz has a period of 10.9 samples. A
      // whole lag of 11 would read 1090.9 Hz, outside the 6.6 Hz allowed, so the estimate has to
      // resolve fractions of a lag.
      EXPECT_NEAR(r->frequency, f, f * 0.006) << rate;  // 10 cents
      EXPECT_GT(r->confidence, 0.85f);
    }
  }
}

TEST(PitchEstimator, MeasuresFiftyFiveHertzInTheShortestWindow) {
  PitchEstimator estimator;
  // 3840 samples hold 4.4 periods. After decimation the period is 218.2 samples, and the
  // neighbouring whole lags 217 and 219 would both miss the 0.2 Hz tolerance.
  const auto r = estimator.estimate(sine(3840, 55.0, 48000.0), 48000.0f);  // 80 ms
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->frequency, 55.0f, 0.2f);
}

TEST(PitchEstimator, GivesNoResultRatherThanAGuess) {
  PitchEstimator estimator;
  EXPECT_FALSE(estimator.estimate(std::vector<float>(4800, 0.0f), 48000.0f)) << "silence";
  // A constant matches itself at every lag, so its offset must not count as periodicity.
  EXPECT_FALSE(estimator.estimate(std::vector<float>(4800, 0.3f), 48000.0f)) << "DC";
  EXPECT_FALSE(estimator.estimate(noise(4800, 4), 48000.0f)) << "noise";
  EXPECT_FALSE(estimator.estimate(sine(127, 440.0, 48000.0), 48000.0f)) << "fewer than 128 samples";
  // The window holds nine periods of 440 Hz, but decimation leaves 250 samples against a longest
  // lag of 240. The refusal depends on the bottom of the range, not on the tone present.
  EXPECT_FALSE(estimator.estimate(sine(1000, 440.0, 48000.0), 48000.0f)) << "too short for the 50 Hz period";
}

// At half the fundamental's period the 220 Hz part matches while the 110 Hz part is inverted,
// giving a correlation near (0.36 - 0.0225) / 0.3825 = 0.88; the full period gives 1. Accepting
// the first high peak would report 220 Hz.
TEST(PitchEstimator, AStrongSecondHarmonicStillGivesTheFundamental) {
  std::vector<float> x(5760);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    x[i] = static_cast<float>(0.15 * std::sin(2 * std::numbers::pi * 110.0 * t) +
                              0.6 * std::sin(2 * std::numbers::pi * 220.0 * t + 0.3));
  }
  PitchEstimator estimator;
  const auto r = estimator.estimate(x, 48000.0f);
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->frequency, 110.0f, 0.5f);
}

TEST(NoteNames, NamesOctavesAndCents) {
  const NoteReading a4 = note_of(440.0f, 440.0f);
  EXPECT_EQ(a4.name, "A4");
  EXPECT_FLOAT_EQ(a4.cents, 0.0f);
  // The second argument is the tuning of A4: 1200 x log2(440 / 442) = -7.85 cents.
  EXPECT_NEAR(note_of(440.0f, 442.0f).cents, -7.85f, 0.01f);
  EXPECT_EQ(note_of(261.6256f, 440.0f).name, "C4");
  // Note -1 (B two octaves below C0's octave): 440 x 2^((-1 - 69) / 12).
  const NoteReading low = note_of(440.0f * std::exp2(-70.0f / 12.0f), 440.0f);
  EXPECT_EQ(low.note, -1);
  // Octaves must round down below note 0. Truncating -1 / 12 would give octave -1 and a negative
  // index for the name.
  EXPECT_EQ(low.name, "B-2");
  EXPECT_TRUE(in_tune(4.99f));
  // The limit of 5 cents is exclusive on both sides.
  EXPECT_FALSE(in_tune(5.0f));
  EXPECT_FALSE(in_tune(-5.0f));
}

TEST(AnalysisViewRequest, EachKindAsksForItsWindow) {
  AnalysisSettings s;
  s.window_ms = 100.0f;
  s.max_lag = 480;
  EXPECT_EQ(AnalysisView::requested_frames(7, s, 48000.0f, 120.0f), 4800u);
  // The lag search adds max_lag at both ends: 2 x 480 = 960 frames.
  EXPECT_EQ(AnalysisView::requested_frames(8, s, 48000.0f, 120.0f), 4800u + 960u);
  // The scope normally asks for twice its window, 2 x 4800.
  EXPECT_EQ(AnalysisView::requested_frames(0, s, 48000.0f, 120.0f), 9600u);
  s.option = 2;  // the scope on the host's beat: one beat more
  // One beat at 120 BPM is 24000 frames, added to a single window of 4800 and not to the doubled
  // 9600.
  EXPECT_EQ(AnalysisView::requested_frames(0, s, 48000.0f, 120.0f), 28800u);
  EXPECT_EQ(AnalysisView::requested_frames(0, s, 48000.0f, 0.0f), AnalysisView::kNone) << "no tempo saturates";
  // A negative window is held at 0 rather than wrapping to a huge unsigned count.
  s.window_ms = -5.0f;
  EXPECT_EQ(AnalysisView::requested_frames(4, s, 48000.0f, 120.0f), 0u);
}

}  // namespace
}  // namespace brimholt::analysis
