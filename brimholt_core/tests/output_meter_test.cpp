// Output meter behaviour: publication timing, validity thresholds, conversions, reset
// requests, slice errors, construction limits, accuracy on synthesised reference signals,
// true peak between samples, and independence of how the audio is split into calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "brimholt_core/src/meter/k_weighting.h"
#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_core/tests/test_signals.h"

namespace brimholt::core {
namespace {

using testing::Planar;

OutputMeter make_meter(std::uint32_t rate, std::uint32_t channels, std::shared_ptr<MeterReadout> readout) {
  auto made = OutputMeter::create(rate, channels, std::move(readout));
  if (!made) ADD_FAILURE() << "meter refused: " << meter_error_name(made.error());
  return std::move(made).value();
}

// Feeds frames [0, count) of the signal one frame per call.
void feed_frames(OutputMeter& meter, const Planar& signal, std::size_t offset, std::size_t count) {
  std::vector<std::span<const float>> frame(signal.size());
  for (std::size_t i = offset; i < offset + count; ++i) {
    for (std::size_t c = 0; c < signal.size(); ++c) frame[c] = std::span<const float>(&signal[c][i], 1);
    ASSERT_FALSE(meter.process(frame).has_value());
  }
}

enum class Kind { Nan, NegInf, Finite, Unset };

Kind kind_of(float v) {
  if (std::isnan(v)) return Kind::Nan;
  if (std::isinf(v) && v < 0) return Kind::NegInf;
  return Kind::Finite;
}

// One step of a scenario.
struct Step {
  enum Op { OneFrameCalls, OneCall, RequestReset, EmptyCall, Slices } op;
  std::size_t frames = 0;                 // OneFrameCalls: number of calls; OneCall: frames
  std::vector<std::size_t> lengths = {};  // Slices: one length per slice
  float amplitude = 0.5f;                 // noise amplitude; 0 is digital silence
};

struct Expect {
  std::optional<MeterError> last_result;  // of the last process call
  std::uint64_t frames_since_reset;
  std::uint64_t frames_in_block;
  float elapsed_seconds;
  Kind momentary, short_term, integrated, true_peak;
  bool reset_requested = false;
};

struct EdgeCase {
  std::string name;
  std::uint32_t rate;
  std::uint32_t channels;
  std::vector<Step> steps;
  Expect expect;
};

class OutputMeterEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(OutputMeterEdge, Scenario) {
  const EdgeCase& c = GetParam();
  auto readout = std::make_shared<MeterReadout>();
  OutputMeter meter = make_meter(c.rate, c.channels, readout);
  std::optional<MeterError> last;
  std::uint32_t seed = 1;
  for (const Step& s : c.steps) {
    switch (s.op) {
      case Step::OneFrameCalls: {
        const Planar p = testing::noise(c.channels, s.frames, s.amplitude, seed++);
        feed_frames(meter, p, 0, s.frames);
        last.reset();
        break;
      }
      case Step::OneCall: {
        const Planar p = testing::noise(c.channels, s.frames, s.amplitude, seed++);
        last = meter.process(testing::slices(p, 0, s.frames));
        break;
      }
      case Step::RequestReset: readout->reset_requested.store(true); break;
      case Step::EmptyCall: last = meter.process({}); break;
      case Step::Slices: {
        std::vector<std::vector<float>> storage;
        std::vector<std::span<const float>> spans;
        for (std::size_t len : s.lengths) storage.emplace_back(len, 0.25f);
        for (const auto& v : storage) spans.emplace_back(v);
        last = meter.process(spans);
        break;
      }
    }
  }
  const Expect& e = c.expect;
  EXPECT_EQ(last, e.last_result);
  EXPECT_EQ(meter.frames_since_reset(), e.frames_since_reset);
  EXPECT_EQ(meter.frames_in_block(), e.frames_in_block);
  EXPECT_FLOAT_EQ(readout->elapsed_seconds.load(), e.elapsed_seconds);
  EXPECT_EQ(kind_of(readout->momentary.load()), e.momentary);
  EXPECT_EQ(kind_of(readout->short_term.load()), e.short_term);
  EXPECT_EQ(kind_of(readout->integrated.load()), e.integrated);
  EXPECT_EQ(kind_of(readout->true_peak_left.load()), e.true_peak);
  EXPECT_EQ(kind_of(readout->true_peak_max.load()), e.true_peak);
  if (c.channels == 1) {
    EXPECT_EQ(readout->true_peak_right.load(), readout->true_peak_left.load());
  }
  EXPECT_EQ(readout->reset_requested.load(), e.reset_requested);
}

using S = Step;
const auto kNan = Kind::Nan;
const auto kInf = Kind::NegInf;
const auto kFin = Kind::Finite;
const auto kBad = MeterError::InvalidChannelIndex;

INSTANTIATE_TEST_SUITE_P(
    Table, OutputMeterEdge,
    ::testing::Values(
        // Nothing is published before the first 100 ms block is complete.
        EdgeCase{
            "BeforeFirstBlock", 48000, 2, {{S::OneFrameCalls, 4799}}, {{}, 4799, 4799, 0.0f, kNan, kNan, kNan, kInf}},
        // First publication on the 4,800th frame: loudness not yet valid, peaks are.
        EdgeCase{"FirstPublication", 48000, 2, {{S::OneFrameCalls, 4800}}, {{}, 4800, 0, 0.1f, kNan, kNan, kNan, kFin}},
        EdgeCase{
            "MomentaryNotYet", 48000, 2, {{S::OneFrameCalls, 19199}}, {{}, 19199, 4799, 0.3f, kNan, kNan, kNan, kFin}},
        EdgeCase{
            "MomentaryAt19200", 48000, 2, {{S::OneFrameCalls, 19200}}, {{}, 19200, 0, 0.4f, kFin, kNan, kFin, kFin}},
        EdgeCase{
            "ShortTermAt144000", 48000, 2, {{S::OneFrameCalls, 144000}}, {{}, 144000, 0, 3.0f, kFin, kFin, kFin, kFin}},
        // One call covering two blocks publishes once and keeps the remainder.
        EdgeCase{"RemainderCarried",
                 48000,
                 2,
                 {{S::OneCall, 10000}},
                 {std::nullopt, 10000, 400, 10000.0f / 48000.0f, kNan, kNan, kNan, kFin}},
        EdgeCase{"RemainderCompletesBlock",
                 48000,
                 2,
                 {{S::OneCall, 10000}, {S::OneCall, 4400}},
                 {std::nullopt, 14400, 0, 0.3f, kNan, kNan, kNan, kFin}},
        EdgeCase{"Rate44k1", 44100, 2, {{S::OneCall, 4410}}, {std::nullopt, 4410, 0, 0.1f, kNan, kNan, kNan, kFin}},
        // Digital silence: -inf once valid, never NaN.
        EdgeCase{"Silence",
                 48000,
                 2,
                 {{S::OneCall, 144000, {}, 0.0f}},
                 {std::nullopt, 144000, 0, 3.0f, kInf, kInf, kInf, kInf}},
        EdgeCase{
            "OneChannelCopiesLeft", 48000, 1, {{S::OneFrameCalls, 4800}}, {{}, 4800, 0, 0.1f, kNan, kNan, kNan, kFin}},
        // A reset request is taken on a call that carries no frames.
        EdgeCase{"ResetOnEmptyCall",
                 48000,
                 2,
                 {{S::OneCall, 30000}, {S::RequestReset}, {S::EmptyCall}},
                 {std::nullopt, 0, 0, 0.0f, kNan, kNan, kNan, kInf, false}},
        EdgeCase{"ResetOnEmptySlice",
                 48000,
                 2,
                 {{S::OneCall, 30000}, {S::RequestReset}, {S::Slices, 0, {0, 0}}},
                 {std::nullopt, 0, 0, 0.0f, kNan, kNan, kNan, kInf, false}},
        EdgeCase{"ResetThenAudio",
                 48000,
                 2,
                 {{S::OneCall, 30000}, {S::RequestReset}, {S::OneCall, 4800}},
                 {std::nullopt, 4800, 0, 0.1f, kNan, kNan, kNan, kFin, false}},
        // Slice errors change nothing.
        EdgeCase{"UnequalSlices", 48000, 2, {{S::Slices, 0, {512, 511}}}, {kBad, 0, 0, 0.0f, kNan, kNan, kNan, kInf}},
        EdgeCase{"TooFewSlices", 48000, 2, {{S::Slices, 0, {4800}}}, {kBad, 0, 0, 0.0f, kNan, kNan, kNan, kInf}},
        EdgeCase{"ErrorAfterAudioKeepsCounts",
                 48000,
                 2,
                 {{S::OneCall, 6000}, {S::Slices, 0, {512, 100}}},
                 {kBad, 6000, 1200, 0.125f, kNan, kNan, kNan, kFin}},
        EdgeCase{"ExtraSliceIgnored",
                 48000,
                 2,
                 {{S::Slices, 0, {4800, 4800, 7}}},
                 {std::nullopt, 4800, 0, 0.1f, kNan, kNan, kNan, kFin}}),
    [](const auto& p) { return p.param.name; });

TEST(OutputMeter, RefusedConstructionReleasesTheReadout) {
  struct Limits {
    std::uint32_t rate, channels;
  };
  for (const Limits l : {Limits{8, 2}, Limits{48000, 0}, Limits{48000, 65}, Limits{15, 1}, Limits{2'822'401, 2}}) {
    auto readout = std::make_shared<MeterReadout>();
    auto made = OutputMeter::create(l.rate, l.channels, readout);
    ASSERT_FALSE(made.ok()) << l.rate << " Hz, " << l.channels << " channels";
    EXPECT_EQ(made.error(), MeterError::NoMem);
    EXPECT_EQ(readout.use_count(), 1);
  }
  for (const Limits l : {Limits{16, 1}, Limits{2'822'400, 64}}) {
    EXPECT_TRUE(OutputMeter::create(l.rate, l.channels, std::make_shared<MeterReadout>()).ok());
  }
  EXPECT_EQ(meter_error_name(MeterError::NoMem), "NoMem");
  EXPECT_EQ(meter_error_name(MeterError::InvalidMode), "InvalidMode");
  EXPECT_EQ(meter_error_name(MeterError::InvalidChannelIndex), "InvalidChannelIndex");
}

TEST(OutputMeter, CreationWritesResetValuesAndKeepsTheRequestFlag) {
  auto readout = std::make_shared<MeterReadout>();
  readout->momentary.store(-10.0f);
  readout->true_peak_max.store(1.0f);
  readout->elapsed_seconds.store(5.0f);
  readout->reset_requested.store(true);
  OutputMeter meter = make_meter(44100, 2, readout);
  EXPECT_TRUE(std::isnan(readout->momentary.load()));
  EXPECT_EQ(readout->true_peak_max.load(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(readout->elapsed_seconds.load(), 0.0f);
  EXPECT_TRUE(readout->reset_requested.load());
  EXPECT_EQ(meter.block_len(), 4410u);
  EXPECT_EQ(make_meter(16, 1, std::make_shared<MeterReadout>()).block_len(), 2u);
}

// Synthesised reference signals with known loudness (the classic 1 kHz stereo tone cases).
struct Reference {
  std::string name;
  std::vector<testing::Tone> tones;
  double expected_lufs;
  bool check_windows;  // steady tone: momentary and short-term read the same
};

class OutputMeterReference : public ::testing::TestWithParam<Reference> {};

TEST_P(OutputMeterReference, ReadsTheExpectedLoudness) {
  const Reference& r = GetParam();
  Planar p(2);
  for (const auto& t : r.tones) testing::append_sine(p, 48000, 1000.0, t.level_dbfs, t.seconds);
  auto readout = std::make_shared<MeterReadout>();
  OutputMeter meter = make_meter(48000, 2, readout);
  feed_frames(meter, p, 0, p[0].size());
  if (std::isinf(r.expected_lufs)) {
    EXPECT_EQ(readout->integrated.load(), -std::numeric_limits<float>::infinity());
  } else {
    EXPECT_NEAR(readout->integrated.load(), r.expected_lufs, 0.1);
  }
  if (r.check_windows) {
    EXPECT_NEAR(readout->momentary.load(), r.expected_lufs, 0.1);
    EXPECT_NEAR(readout->short_term.load(), r.expected_lufs, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tones, OutputMeterReference,
    ::testing::Values(Reference{"Steady23", {{-23, 20}}, -23.0, true}, Reference{"Steady33", {{-33, 20}}, -33.0, true},
                      // Quiet parts fall under the relative gate.
                      Reference{"RelativeGate", {{-36, 10}, {-23, 60}, {-36, 10}}, -23.0, false},
                      // The quietest parts fall under the absolute gate as well.
                      Reference{"AbsoluteGate", {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0, false},
                      // Everything counts: the mean of the energies.
                      Reference{"EnergyMean", {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0, false},
                      // Only -80 dBFS: nothing passes the absolute gate.
                      Reference{"AllBelowAbsoluteGate", {{-80, 5}}, -std::numeric_limits<double>::infinity(), false}),
    [](const auto& p) { return p.param.name; });

TEST(OutputMeter, TruePeakBetweenSamples) {
  // Half-scale sines whose samples all miss the crest: at a quarter of the rate and 45
  // degrees every sample sits at 0.707 of it. The true peak reads the crest, -6.02 dBTP,
  // within +0.2 / -0.4 dB.
  struct Case {
    double rate_fraction, phase_degrees, sample_peak_db;
  };
  for (const Case c : {Case{0.25, 45.0, -9.03}, Case{1.0 / 6.0, 60.0, -7.27}, Case{0.125, 67.5, -6.71}}) {
    Planar p(2);
    testing::append_sine(p, 48000, 48000.0 * c.rate_fraction, 20.0 * std::log10(0.5), 1.0,
                         c.phase_degrees * std::numbers::pi / 180.0, 0.02);
    auto readout = std::make_shared<MeterReadout>();
    OutputMeter meter = make_meter(48000, 2, readout);
    feed_frames(meter, p, 0, p[0].size());
    const double sample_peak_db = 20.0 * std::log10(*meter.analyser().sample_peak(0));
    EXPECT_NEAR(sample_peak_db, c.sample_peak_db, 0.05) << c.rate_fraction;
    EXPECT_GE(readout->true_peak_max.load(), -6.02 - 0.4) << c.rate_fraction;
    EXPECT_LE(readout->true_peak_max.load(), -6.02 + 0.2) << c.rate_fraction;
    EXPECT_GT(readout->true_peak_left.load(), sample_peak_db + 0.5) << c.rate_fraction;
  }
}

TEST(OutputMeter, NonFiniteSamplesCountAsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Planar p(2, std::vector<float>(48000 * 4, 0.0f));
  for (std::size_t i = 0; i < p[0].size(); i += 3) {
    p[0][i] = nan;
    p[1][i] = (i % 2) ? inf : -inf;
  }
  auto readout = std::make_shared<MeterReadout>();
  OutputMeter meter = make_meter(48000, 2, readout);
  ASSERT_FALSE(meter.process(testing::slices(p, 0, p[0].size())).has_value());
  EXPECT_EQ(readout->momentary.load(), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(readout->true_peak_max.load(), -std::numeric_limits<float>::infinity());
}

TEST(OutputMeter, ResetClearsTheMeasurement) {
  auto readout = std::make_shared<MeterReadout>();
  OutputMeter meter = make_meter(48000, 2, readout);
  const Planar loud = testing::noise(2, 48000 * 4, 0.9f, 2);
  ASSERT_FALSE(meter.process(testing::slices(loud, 0, loud[0].size())).has_value());
  meter.reset();
  EXPECT_TRUE(std::isnan(readout->integrated.load()));
  EXPECT_EQ(meter.frames_since_reset(), 0u);
  // Quiet audio afterwards reads as quiet: nothing of the loud part survives the reset.
  Planar quiet(2);
  testing::append_sine(quiet, 48000, 1000.0, -33.0, 4.0);
  ASSERT_FALSE(meter.process(testing::slices(quiet, 0, quiet[0].size())).has_value());
  EXPECT_NEAR(readout->integrated.load(), -33.0, 0.1);
  EXPECT_NEAR(readout->true_peak_max.load(), -33.0, 0.1);
}

// Loudness, peaks and block position after feeding the signal in calls of split frames.
std::vector<double> measure_in_calls(const Planar& p, std::size_t split) {
  const std::size_t total = p[0].size();
  auto readout = std::make_shared<MeterReadout>();
  OutputMeter meter = make_meter(48000, 2, readout);
  for (std::size_t at = 0; at < total; at += split) {
    const std::size_t n = std::min(split, total - at);
    EXPECT_FALSE(meter.process(testing::slices(p, at, n)).has_value());
  }
  const LoudnessAnalyser& a = meter.analyser();
  return std::vector<double>{*a.momentary_lufs(),
                             *a.integrated_lufs(),
                             *a.true_peak(0),
                             *a.true_peak(1),
                             *a.sample_peak(0),
                             *a.sample_peak(1),
                             static_cast<double>(meter.frames_in_block())};
}

TEST(OutputMeter, MeasurementDoesNotDependOnCallSizes) {
  const Planar p = testing::noise(2, 48000 * 5 + 123, 0.5f, 9);
  const auto whole = measure_in_calls(p, p[0].size());
  for (std::size_t split : {1, 7, 64, 513}) EXPECT_EQ(measure_in_calls(p, split), whole) << "split " << split;
}

TEST(OutputMeter, AStereoStretchPublishesWhereFrameByFrameFeedingWould) {
  // Stretches that end before, at and across publication points (4800 frames at 48 kHz): the
  // readout after each one equals that of a meter fed the same frames one per call.
  const Planar p = testing::noise(2, 48000 * 2, 0.5f, 10);
  auto fed_readout = std::make_shared<MeterReadout>();
  auto stretch_readout = std::make_shared<MeterReadout>();
  OutputMeter fed = make_meter(48000, 2, fed_readout);
  OutputMeter stretched = make_meter(48000, 2, stretch_readout);
  std::size_t at = 0;
  for (const std::size_t n : {100, 4700, 4800, 1, 9999, 0, 20000, 14000}) {
    feed_frames(fed, p, at, n);
    stretched.process_stereo(p[0].data() + at, p[1].data() + at, n);
    at += n;
    EXPECT_EQ(stretched.frames_in_block(), fed.frames_in_block()) << at;
    EXPECT_EQ(stretch_readout->elapsed_seconds.load(), fed_readout->elapsed_seconds.load()) << at;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(stretch_readout->momentary.load()),
              std::bit_cast<std::uint32_t>(fed_readout->momentary.load()))
        << at;
    EXPECT_EQ(stretch_readout->true_peak_max.load(), fed_readout->true_peak_max.load()) << at;
  }
  EXPECT_FALSE(std::isnan(stretch_readout->momentary.load()));
}

// Long calls measure many frames at once, short ones one frame at a time: samples whose
// interpolation overflows (an infinite or NaN sum must be ignored, not kept), samples
// below the noise floor and non-finite samples must give the same peaks both ways.
TEST(OutputMeter, ExtremeSamplesMeasureTheSameInAnyCallSize) {
  const float big = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, float>> samples;  // frame, value (both channels, right negated)
  };
  const std::vector<Case> cases = {
      {"overflowing sums", {{1000, big}, {1001, -big}, {1002, big}, {1003, big}, {5000, big}, {5002, -big}}},
      {"below the floor", {{2000, 1e-25f}, {2001, -1e-21f}, {2017, 3e-20f}}},
      {"non-finite", {{3000, std::numeric_limits<float>::quiet_NaN()}, {3011, std::numeric_limits<float>::infinity()}}},
      {"peak in the last frames", {{48000 - 1, 0.99f}, {48000 - 3, -0.98f}}},
  };
  for (const Case& c : cases) {
    Planar p = testing::noise(2, 48000, 0.25f, 5);
    for (const auto& [frame, value] : c.samples) {
      p[0][frame] = value;
      p[1][frame] = -value;
    }
    const auto whole = measure_in_calls(p, p[0].size());
    for (std::size_t split : {1, 15, 16, 17, 100}) {
      EXPECT_EQ(measure_in_calls(p, split), whole) << c.name << ", split " << split;
    }
  }
}

// Peaks (true and sample, both channels) of a signal fed in calls of split frames, with
// the true-peak vectors limited to width.
std::vector<double> peaks_in_calls(const Planar& p, LoudnessAnalyser::PeakVectors width, std::size_t split) {
  auto made = LoudnessAnalyser::create(2, 48000);
  EXPECT_TRUE(made.ok());
  LoudnessAnalyser a = std::move(made).value();
  a.set_peak_vectors(width);
  for (std::size_t at = 0; at < p[0].size(); at += split) {
    const std::size_t n = std::min(split, p[0].size() - at);
    const std::array<std::span<const float>, 2> slices{std::span<const float>(&p[0][at], n),
                                                       std::span<const float>(&p[1][at], n)};
    a.add_frames(slices, n);
  }
  return {*a.true_peak(0), *a.true_peak(1), *a.sample_peak(0), *a.sample_peak(1)};
}

// Every vector width of the true-peak measurement against one frame at a time, fed in calls
// of several sizes: on many short noise signals (a peak is one frame's sum, so each signal
// is another chance to see a sum formed differently) and on one with overflowing, tiny and
// non-finite samples.
TEST(LoudnessAnalyser, EveryPeakVectorWidthMeasuresTheSame) {
  using W = LoudnessAnalyser::PeakVectors;
  std::vector<Planar> signals;
  for (std::uint32_t seed = 1; seed <= 150; ++seed) signals.push_back(testing::noise(2, 45, 0.7f, seed));
  Planar hostile = testing::noise(2, 3000, 0.7f, 3);
  const float big = std::numeric_limits<float>::max();
  for (std::size_t i : {100u, 101u, 103u, 2000u}) hostile[0][i] = hostile[1][i + 1] = (i % 2) ? -big : big;
  hostile[0][200] = std::numeric_limits<float>::quiet_NaN();
  hostile[1][300] = -std::numeric_limits<float>::infinity();
  hostile[0][400] = 1e-25f;
  signals.push_back(hostile);
  for (std::size_t k = 0; k < signals.size(); ++k) {
    const auto one_at_a_time = peaks_in_calls(signals[k], W::k128, 1);
    for (W width : {W::k256, W::k512}) {
      for (std::size_t split : {100000u, 33u, 16u}) {
        EXPECT_EQ(peaks_in_calls(signals[k], width, split), one_at_a_time)
            << "signal " << k << ", width " << static_cast<int>(width) << ", split " << split;
      }
    }
  }
}

TEST(KWeighting, ReproducesTheReferenceCoefficientsAt48k) {
  const KWeighting k = design_k_weighting(48000.0);
  EXPECT_NEAR(k.shelf_b0, 1.53512485958697, 1e-9);
  EXPECT_NEAR(k.shelf_b1, -2.69169618940638, 1e-9);
  EXPECT_NEAR(k.shelf_b2, 1.19839281085285, 1e-9);
  EXPECT_NEAR(k.shelf_a1, -1.69065929318241, 1e-9);
  EXPECT_NEAR(k.shelf_a2, 0.73248077421585, 1e-9);
  EXPECT_NEAR(k.highpass_a1, -1.99004745483398, 1e-9);
  EXPECT_NEAR(k.highpass_a2, 0.99007225036621, 1e-9);
}

TEST(OutputMeter, StaysFiniteAtTheRateLimits) {
  // At the lowest rates both filter corners lie at or above Nyquist; the reading means
  // little there, but it must stay a number.
  for (std::uint32_t rate : {16u, 100u, 1000u, 3000u, 2'822'400u}) {
    auto readout = std::make_shared<MeterReadout>();
    OutputMeter meter = make_meter(rate, 2, readout);
    const std::size_t frames = std::max<std::size_t>(rate / 2 + rate / 10 + 8, 64);  // over 400 ms
    const Planar p = testing::noise(2, frames, 0.5f, rate);
    ASSERT_FALSE(meter.process(testing::slices(p, 0, frames)).has_value());
    EXPECT_FALSE(std::isnan(readout->momentary.load())) << rate;
    EXPECT_FALSE(std::isnan(readout->integrated.load())) << rate;
    EXPECT_TRUE(std::isfinite(readout->true_peak_max.load())) << rate;
  }
}

}  // namespace
}  // namespace brimholt::core
