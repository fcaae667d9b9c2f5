// The correction engine: its latencies per rate, the bypass and delta paths against the
// aligned dry signal, the oscillator's level modulation, the lookahead's choice of estimate,
// non-finite input, and a tone corrected end to end.
#include "brim_tune/src/dsp/engine/tune_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "brim_tune/tests/tune_signals.h"

namespace brimholt::tune {
namespace {

// Feeds synthetic signals through an engine one frame at a time and checks the output and the
// published readings against worked-out numbers, the input shifted by the latency, or a second
// engine. The engine shares two cells with the test: a display that holds its readings, and a
// scale result that the test can fill and clear. Engine state carries over from one run to the
// next, which the bypass and reset cases depend on, while cases that compare settings build a new
// engine for each one.
struct Engine {
  explicit Engine(float rate) : engine(rate, display, result) {}
  // Members are initialised in declaration order, so both shared cells must stay above the engine,
  // whose constructor receives them.
  std::shared_ptr<TuneDisplay> display = std::make_shared<TuneDisplay>();
  std::shared_ptr<ScaleResult> result = std::make_shared<ScaleResult>();
  TuneEngine engine;

  // Runs a stereo input (the same on both channels unless right is given).
  std::vector<core::StereoFrame> run(const std::vector<float>& left, const TuneSettings& s,
                                     const std::vector<float>* right = nullptr) {
    std::vector<core::StereoFrame> out(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) out[i] = engine.tick({left[i], right ? (*right)[i] : left[i]}, s);
    return out;
  }
};

// No correction and no modulation: the wet path is the delayed input.
TuneSettings still() {
  TuneSettings s;
  s.correction_amount = 0.0f;
  s.mod_pitch_amt = 0.0f;
  s.mod_amplitude = 0.0f;
  s.mod_formant_amt = 0.0f;
  return s;
}

TEST(TuneEngine, LatencyFollowsTheRate) {
  struct Case {
    float rate;
    std::uint64_t o, f, t, u;
  };
  // In each row the first three numbers add up to the fourth, as in 4800 + 1200 + 2048 = 8048. At
  // 44.1 kHz a fortieth of the rate is 1102.5, which rounds up to 1103. The 4 kHz row repeats the
  // 8 kHz one because lower rates are treated as 8 kHz.
  const Case cases[] = {
      {48000.0f, 4800, 1200, 2048, 8048}, {44100.0f, 4410, 1103, 2048, 7561}, {96000.0f, 9600, 2400, 4096, 16096},
      {8000.0f, 800, 200, 512, 1512},     {4000.0f, 800, 200, 512, 1512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Engine e(c.rate);
    EXPECT_EQ(e.engine.input_delay(), c.o);
    EXPECT_EQ(e.engine.shift_latency(), c.f);
    EXPECT_EQ(e.engine.formant_latency(), c.t);
    EXPECT_EQ(e.engine.total_latency(), c.u);
    EXPECT_EQ(e.display->latency_samples.load(), c.u);
    // The milliseconds use the raised rate too: at 4 kHz, 1512 samples read as 189 ms, not 378.
    EXPECT_NEAR(e.display->latency_ms.load(),
                static_cast<double>(c.u) * 1000.0 / static_cast<double>(std::fmax(c.rate, 8000.0f)), 1e-3);
  }
  Engine e(48000.0f);
  EXPECT_NEAR(e.display->latency_ms.load(), 167.67f, 0.01f);
  EXPECT_NEAR(e.display->analysis_ms.load(), (2230.0f + 512.0f + 63.0f) * 1000.0f / 48000.0f, 1e-3f);
}

TEST(TuneEngine, BypassIsTheInputDelayedExactly) {
  Engine e(48000.0f);
  const auto x = test::noise(30000, 1, 0.5f);
  TuneSettings s;  // defaults: correction and modulation running
  // Transposing makes the wet path differ from the dry one, so the exact match below can only come
  // from bypass.
  s.transpose = 3;
  auto out = e.run(x, s);
  s.bypass = true;
  const std::size_t from = out.size();
  const auto more = test::noise(30000, 7, 0.5f);
  auto tail = e.run(more, s);
  const std::uint64_t u = e.engine.total_latency();
  // The second run continues the first, so the expected output needs both inputs joined. At i =
  // 240 it is input 30240 - 8048 = 22192, still in the first noise; from i = 8048 on it comes from
  // the second.
  std::vector<float> input = x;
  input.insert(input.end(), more.begin(), more.end());
  // After the 5 ms ramp (240 frames) the output is the input u samples earlier, bit for bit.
  for (std::size_t i = 240; i < tail.size(); ++i) {
    ASSERT_EQ(tail[i].left, input[from + i - u]) << i;
    ASSERT_EQ(tail[i].right, input[from + i - u]) << i;
  }
  EXPECT_NE(tail[100].left, input[from + 100 - u]);  // still fading
}

TEST(TuneEngine, DeltaWithoutCorrectionNulls) {
  Engine e(48000.0f);
  TuneSettings s = still();
  s.delta = true;
  const auto out = e.run(test::noise(40000, 1, 0.5f), s);
  float peak = 0.0f;
  for (std::size_t i = e.engine.total_latency() + 2048; i < out.size(); ++i)
    peak = std::fmax(peak, std::fmax(std::fabs(out[i].left), std::fabs(out[i].right)));
  // The wet and dry paths cancel only up to rounding, hence a small bound instead of zero.
  EXPECT_LT(peak, 1e-6f);
}

TEST(TuneEngine, DefaultLevelModulationRunsAt5_6Hz) {
  Engine e(48000.0f);
  TuneSettings s = still();
  s.mod_amplitude = 8.0f;  // the default
  const std::vector<float> dc(4 * 48000, 0.5f);
  const auto out = e.run(dc, s);
  std::vector<float> level;
  // Dividing by the constant input leaves the gain alone. The first second is skipped, well past
  // the latency of 8048 samples.
  for (std::size_t i = 48000; i < out.size(); ++i) level.push_back(out[i].left / 0.5f);
  float lo = 2.0f, hi = 0.0f;
  for (float v : level) {
    lo = std::fmin(lo, v);
    hi = std::fmax(hi, v);
  }
  EXPECT_NEAR(lo, 0.92f, 1e-3f);
  EXPECT_NEAR(hi, 1.0f, 1e-3f);
  // The frequency helper counts upward zero crossings, so the gain is centred first: a depth of 8
  // % swings it between 0.92 and 1.0, with 0.96 in the middle.
  for (float& v : level) v -= 0.96f;
  EXPECT_NEAR(test::crossing_frequency(level, 0, level.size(), 48000.0), 5.6, 0.01);
}

TEST(TuneEngine, LookaheadPicksTheEstimate) {
  const auto x = test::sine(48000, 220.0f, 48000.0f);
  // The estimates the detector makes, per input sample.
  PitchDetector reference(48000.0f);
  std::vector<PitchEstimate> newest(x.size());
  PitchEstimate last{};
  for (std::size_t i = 0; i < x.size(); ++i) {
    const PitchEstimate p = reference.push(x[i], x[i]);
    // A result with no voice state does not replace the last estimate, so every sample has the
    // newest real one to compare with.
    if (p.state != VoiceState::None) last = p;
    newest[i] = last;
  }
  struct Case {
    float lookahead_ms;
    std::size_t behind;  // samples behind the newest estimate
  };
  // The distance is 4800 samples less the lookahead: 20 ms is 960 samples, which leaves 3840.
  // Values outside 0 to 100 ms act as the nearest end, so 150 behaves as 100 and -5 as 0.
  const Case cases[] = {{100.0f, 0}, {0.0f, 4800}, {20.0f, 3840}, {150.0f, 0}, {-5.0f, 4800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookahead_ms);
    Engine e(48000.0f);
    TuneSettings s;
    s.lookahead = c.lookahead_ms;
    for (std::size_t i = 0; i < x.size(); ++i) {
      (void)e.engine.tick({x[i], x[i]}, s);
      // Until that many samples have gone by, the engine must report a default estimate.
      const PitchEstimate want = i >= c.behind ? newest[i - c.behind] : PitchEstimate{};
      ASSERT_EQ(e.engine.used_estimate().state, want.state) << i;
      ASSERT_EQ(e.engine.used_estimate().hz, want.hz) << i;
    }
  }
}

TEST(TuneEngine, NonFiniteInputReadsAsZero) {
  const auto x = test::sine(30000, 300.0f, 48000.0f);
  auto dirty = x;
  auto clean = x;
  for (std::size_t i = 0; i < x.size(); i += 13) {
    // Since 13 leaves a remainder of 1 when divided by 3, the three kinds take turns: index 0 gets
    // NaN, 13 gets plus infinity and 26 minus infinity.
    dirty[i] = i % 3 == 0 ? NAN : (i % 3 == 1 ? INFINITY : -INFINITY);
    clean[i] = 0.0f;
  }
  Engine a(48000.0f);
  Engine b(48000.0f);
  TuneSettings s;
  s.transpose = 2;
  const auto out_a = a.run(dirty, s);
  const auto out_b = b.run(clean, s);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(out_a[i].left, out_b[i].left) << i;
    ASSERT_EQ(out_a[i].right, out_b[i].right) << i;
  }
  // Only non-finite input: silence everywhere.
  Engine c(48000.0f);
  const std::vector<float> nan(20000, NAN);
  for (const core::StereoFrame& f : c.run(nan, s)) {
    ASSERT_EQ(f.left, 0.0f);
    ASSERT_EQ(f.right, 0.0f);
  }
  EXPECT_EQ(c.display->input_hz.load(), 0.0f);
}

TEST(TuneEngine, CorrectsASteadyToneToTheNearestNote) {
  struct Case {
    float amount;
    double hz_out;
  };
  // 430 Hz is about 0.4 semitones below note 69, so full correction gives 440 Hz. With an amount
  // of 0 the tone stays at 430, yet the target note and the engaged flag are expected to be the
  // same.
  const Case cases[] = {{100.0f, 440.0}, {0.0f, 430.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    Engine e(48000.0f);
    TuneSettings s;
    s.flex_tune = 0.0f;
    s.mod_pitch_amt = 0.0f;
    s.correction_amount = c.amount;
    const auto x = test::sine(3 * 48000, 430.0f, 48000.0f);
    const auto out = e.run(x, s);
    std::vector<float> left(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) left[i] = out[i].left;
    // Only the last of the three seconds is measured, which leaves the correction time to settle.
    EXPECT_NEAR(test::crossing_frequency(left, 2 * 48000, left.size(), 48000.0), c.hz_out, 0.3);
    EXPECT_NEAR(e.display->input_hz.load(), 430.0f, 1.0f);
    EXPECT_NEAR(e.display->predicted_hz.load(), c.hz_out, 1.0);
    EXPECT_NEAR(e.display->target_note.load(), 69.0f, 1e-4f);
    EXPECT_TRUE(e.display->engaged.load());
    EXPECT_TRUE(e.display->tracker_left.load());
    EXPECT_GT(e.display->periodicity.load(), 0.9f);
  }
}

TEST(TuneEngine, ResetStartsOverAndKeepsTheDetectedScale) {
  Engine e(48000.0f);
  TuneSettings s;
  const auto x = test::sine(20000, 300.0f, 48000.0f);
  const auto first = e.run(x, s);
  e.result->store(ScaleResult::encode({4, 0}));
  e.engine.reset();
  EXPECT_EQ(e.display->engaged.load(), false);
  EXPECT_EQ(e.display->input_hz.load(), 0.0f);
  EXPECT_EQ(e.display->history.index(), 0u);
  EXPECT_EQ(e.result->load(), ScaleResult::encode({4, 0}));
  // The first run began with an empty scale cell and reset leaves the cell alone, so it is cleared
  // by hand to give both runs the same start.
  e.result->clear();
  const auto second = e.run(x, s);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(first[i].left, second[i].left) << i;
}

}  // namespace
}  // namespace brimholt::tune
