// The output meter against libebur128 on the same audio: ours is fed one frame per call, as
// the products do; the reference is fed whole 100 ms blocks, and both are compared at every
// publication.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "brimholt_core/src/meter/output_meter.h"
#include "brimholt_core/tests/test_signals.h"

namespace brimholt::core {
namespace {

using testing::Planar;

// Feeds the same samples to the output meter and to libebur128 and records how far their readings
// ever drift apart. Each parameterised case makes a signal for its rate, and
// compare_with_reference runs both meters over it in steps of one meter block, reading them only
// at block ends, when ours has just published. The track function folds every comparison into a
// worst difference and a count, which the test then holds against tolerances. The counts matter
// because a worst difference of zero also results when nothing was compared.
struct Differences {
  double momentary = 0.0, short_term = 0.0, integrated = 0.0, true_peak = 0.0;
  int momentary_checks = 0, short_term_checks = 0, integrated_checks = 0, true_peak_checks = 0;
};

// Largest difference of two loudness or peak values; two -inf count as equal, one -inf
// against a finite value as infinitely far. The reference's loudness at or below -120 LUFS
// is -inf, as the meter publishes it.
void track(double ours, double reference, double& worst, int& checks) {
  // Counted before the early return, so a matching pair of minus infinities is a comparison too.
  ++checks;
  if (reference <= -120.0) reference = -std::numeric_limits<double>::infinity();
  if (std::isinf(ours) && std::isinf(reference) && ours < 0 && reference < 0) return;
  const double d = std::fabs(ours - reference);
  // std::max(worst, NaN) would return worst and hide a NaN reading, so NaN is turned into an
  // infinite difference that fails any tolerance.
  worst = std::isnan(d) ? std::numeric_limits<double>::infinity() : std::max(worst, d);
}

double reference_peak_db(ebur128_state* st, unsigned channel) {
  double tp = 0.0, sp = 0.0;
  ebur128_true_peak(st, channel, &tp);
  ebur128_sample_peak(st, channel, &sp);
  // The higher of the interpolated and the plain sample peak, converted from linear amplitude to
  // dB. Values up to 1e-12 (-240 dB) become minus infinity, which also keeps zero out of the
  // logarithm.
  const double v = std::max(tp, sp);
  return v <= 1e-12 ? -std::numeric_limits<double>::infinity() : 20.0 * std::log10(v);
}

// Expects at least one channel, all of equal length. Checks in here are EXPECT rather than ASSERT
// because a fatal assertion needs a function returning void.
Differences compare_with_reference(const Planar& signal, std::uint32_t rate) {
  const auto channels = static_cast<std::uint32_t>(signal.size());
  auto readout = std::make_shared<MeterReadout>();
  auto made = OutputMeter::create(rate, channels, readout);
  EXPECT_TRUE(made.ok());
  OutputMeter meter = std::move(made).value();

  ebur128_state* ref = ebur128_init(
      channels, rate,
      EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
  EXPECT_NE(ref, nullptr);

  const std::size_t frames = signal[0].size();
  const std::uint64_t block = meter.block_len();
  std::vector<float> interleaved(block * channels);
  std::vector<std::span<const float>> frame(channels);
  Differences diff;
  // Only whole blocks are fed; a shorter tail is dropped because neither side would be read after
  // it. At 48 kHz a block is 4800 frames.
  for (std::size_t start = 0; start + block <= frames; start += block) {
    for (std::size_t i = 0; i < block; ++i) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        // One-sample views into the signal for our meter, while the same sample is interleaved for
        // the reference.
        frame[c] = std::span<const float>(&signal[c][start + i], 1);
        interleaved[i * channels + c] = signal[c][start + i];
      }
      EXPECT_FALSE(meter.process(frame).has_value());
    }
    // The reference must receive the block before it is queried, so that both sides have seen
    // exactly the same frames.
    ebur128_add_frames_float(ref, interleaved.data(), block);

    const MeterReadout& r = *readout;
    double v = 0.0;
    // NaN means that the window has not filled yet, so there is nothing to compare. Momentary
    // needs 400 ms, the first four blocks.
    if (!std::isnan(r.momentary.load())) {
      ebur128_loudness_momentary(ref, &v);
      track(r.momentary.load(), v, diff.momentary, diff.momentary_checks);
    }
    if (!std::isnan(r.short_term.load())) {
      ebur128_loudness_shortterm(ref, &v);
      track(r.short_term.load(), v, diff.short_term, diff.short_term_checks);
    }
    if (!std::isnan(r.integrated.load())) {
      ebur128_loudness_global(ref, &v);
      track(r.integrated.load(), v, diff.integrated, diff.integrated_checks);
    }
    // Peaks have no such guard, since they are published from the first block on.
    track(r.true_peak_left.load(), reference_peak_db(ref, 0), diff.true_peak, diff.true_peak_checks);
    if (channels > 1) {
      track(r.true_peak_right.load(), reference_peak_db(ref, 1), diff.true_peak, diff.true_peak_checks);
    }
  }
  // Takes the address of the pointer, frees the state and clears the pointer.
  ebur128_destroy(&ref);
  return diff;
}

struct OracleCase {
  std::string name;
  std::uint32_t rate;
  // A plain function pointer, so the signal is generated inside the test for the case's rate and
  // not while the cases are listed.
  Planar (*make)(std::uint32_t rate);
  // True peaks are compared only for material without strong content near Nyquist: there the
  // two interpolators (ours is the 4-phase filter of BS.1770-4 Annex 2 with its +-0.2 dB
  // passband ripple) legitimately disagree by several tenths of a dB.
  bool compare_true_peak = true;
};

// Noise low-passed at a quarter of the rate (four cookbook sections, Q 0.7071).
Planar band_limited_noise(std::uint32_t rate) {
  Planar p = testing::noise(2, std::size_t{20} * rate, 0.5f, 13);
  // The corner is a quarter of the rate, so this is tan(pi / 4) = 1 whatever the rate. That gives
  // k = 0.293, a1 = 0 and a2 = 0.172, and a gain of 4k / (1 + a1 + a2) = 1 at DC.
  const double w = std::tan(std::numbers::pi * 0.25);
  const double k = w * w / (1.0 + std::sqrt(2.0) * w + w * w);  // b0 of the section
  const double a1 = 2.0 * (w * w - 1.0) / (1.0 + std::sqrt(2.0) * w + w * w);
  const double a2 = (1.0 - std::sqrt(2.0) * w + w * w) / (1.0 + std::sqrt(2.0) * w + w * w);
  for (auto& ch : p) {
    for (int section = 0; section < 4; ++section) {
      // Filter state starts at zero for each section and channel. It is kept in double, and each
      // section filters the previous one's output in place.
      double z1 = 0.0, z2 = 0.0;
      for (float& x : ch) {
        const double in = x;
        const double y = k * in + z1;
        z1 = 2.0 * k * in - a1 * y + z2;
        z2 = k * in - a2 * y;
        x = static_cast<float>(y);
      }
    }
  }
  return p;
}

Planar stereo_noise(std::uint32_t rate) { return testing::noise(2, std::size_t{20} * rate, 0.5f, 7); }
Planar mono_noise(std::uint32_t rate) { return testing::noise(1, std::size_t{10} * rate, 0.25f, 3); }
Planar quiet_noise(std::uint32_t rate) { return testing::noise(2, std::size_t{10} * rate, 0.001f, 11); }
// A mixture of steady sines (low, mid and a quarter of the rate), faded in.
Planar sines(std::uint32_t rate) {
  Planar mix(2);
  testing::append_sine(mix, rate, 60.0, -12.0, 10.0, 0.3, 0.05);
  for (const auto& [frequency, level] : {std::pair{1000.0, -20.0}, std::pair{0.25 * rate, -9.0}}) {
    // append_sine adds to the end of a signal, so each further sine is built on its own and then
    // summed sample by sample. The peak amplitudes 0.25, 0.10 and 0.35 add up to about 0.71, below
    // full scale.
    Planar part(2);
    testing::append_sine(part, rate, frequency, level, 10.0, 1.0, 0.05);
    for (std::size_t c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < mix[c].size(); ++i) mix[c][i] += part[c][i];
    }
  }
  return mix;
}
Planar gated_tones(std::uint32_t rate) {
  // Pairs of level in dBFS and seconds. The steps move the relative gate of the integrated
  // loudness: quiet parts that count at first can drop out once the louder ones raise the mean.
  return testing::tone_sequence(2, rate, {{-72, 5}, {-36, 10}, {-23, 20}, {-36, 10}, {-72, 5}, {-18, 3}, {-50, 4}});
}
Planar loud_and_silent(std::uint32_t rate) {
  // The 5 s of silence that follow outlast the 3 s short-term window, so both sliding windows end
  // up holding silence alone.
  Planar p = testing::noise(2, std::size_t{6} * rate, 0.7f, 5);
  for (auto& ch : p) ch.resize(ch.size() + std::size_t{5} * rate, 0.0f);  // silence after noise
  return p;
}

class MeterOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(MeterOracle, AgreesWithLibebur128) {
  const OracleCase& c = GetParam();
  const Differences d = compare_with_reference(c.make(c.rate), c.rate);
  // Guards against an empty pass: a signal too short to fill a window would leave its difference
  // at zero.
  EXPECT_GT(d.momentary_checks, 0);
  EXPECT_GT(d.short_term_checks, 0);
  EXPECT_GT(d.integrated_checks, 0);
  EXPECT_LE(d.momentary, 0.05) << "momentary";
  EXPECT_LE(d.short_term, 0.05) << "short-term";
  EXPECT_LE(d.integrated, 0.05) << "integrated";
  if (c.compare_true_peak) {
    EXPECT_GT(d.true_peak_checks, 0);
    EXPECT_LE(d.true_peak, 0.1) << "true peak";
  }
}

// Wide-band noise turns the true-peak comparison off; the band-limited noise, sines and tones keep
// the default. The names become test names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(Signals, MeterOracle,
                         ::testing::Values(OracleCase{"StereoNoise48k", 48000, stereo_noise, false},
                                           OracleCase{"MonoNoise48k", 48000, mono_noise, false},
                                           OracleCase{"QuietNoise48k", 48000, quiet_noise, false},
                                           OracleCase{"NoiseThenSilence48k", 48000, loud_and_silent, false},
                                           OracleCase{"BandLimitedNoise48k", 48000, band_limited_noise},
                                           OracleCase{"Sines48k", 48000, sines},
                                           OracleCase{"GatedTones48k", 48000, gated_tones},
                                           OracleCase{"StereoNoise96k", 96000, stereo_noise, false},
                                           OracleCase{"BandLimitedNoise96k", 96000, band_limited_noise},
                                           OracleCase{"Sines96k", 96000, sines},
                                           OracleCase{"StereoNoise44k1", 44100, stereo_noise, false},
                                           OracleCase{"BandLimitedNoise44k1", 44100, band_limited_noise},
                                           OracleCase{"GatedTones44k1", 44100, gated_tones},
                                           OracleCase{"GatedTones22k05", 22050, gated_tones}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace brimholt::core
