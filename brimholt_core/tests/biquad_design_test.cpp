// Cookbook biquad design: magnitude responses against the closed forms, a sine through the
// transposed direct form II recurrence, clamps and change detection.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>

#include "brimholt_core/src/biquad/biquad_design.h"

namespace brimholt::core {
namespace {

double magnitude_db(const BiquadDesign& d, double frequency_hz, double rate_hz) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency_hz / rate_hz);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num =
      static_cast<double>(d.b0) + static_cast<double>(d.b1) * z1 + static_cast<double>(d.b2) * z2;
  const std::complex<double> den = 1.0 + static_cast<double>(d.a1) * z1 + static_cast<double>(d.a2) * z2;
  return 20.0 * std::log10(std::abs(num / den));
}

// Steady-state gain of a sine at frequency_hz run through the recurrence in single precision.
double sine_gain_db(const BiquadDesign& d, double frequency_hz, double rate_hz) {
  float z1 = 0.0f, z2 = 0.0f;
  const int frames = static_cast<int>(rate_hz);  // one second; the tail is the steady state
  double in_energy = 0.0, out_energy = 0.0;
  for (int i = 0; i < frames; ++i) {
    const auto x = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency_hz * i / rate_hz));
    const float y = d.b0 * x + z1;
    z1 = d.b1 * x - d.a1 * y + z2;
    z2 = d.b2 * x - d.a2 * y;
    if (i >= frames / 2) {
      in_energy += static_cast<double>(x) * static_cast<double>(x);
      out_energy += static_cast<double>(y) * static_cast<double>(y);
    }
  }
  return 10.0 * std::log10(out_energy / in_energy);
}

struct ShapeCase {
  BiquadShape shape;
  float gain_db;
  float q;
  // Where the closed form is known and what it gives there.
  enum Where { AtF0, AtDc, AtNyquist } where;
  double expected_db;
  const char* what;
};

TEST(BiquadDesign, MagnitudeMatchesClosedForms) {
  const ShapeCase cases[] = {
      {BiquadShape::Peak, 6.0f, 1.0f, ShapeCase::AtF0, 6.0, "peak gain at f0"},
      {BiquadShape::Peak, -9.0f, 2.5f, ShapeCase::AtF0, -9.0, "peak cut at f0"},
      {BiquadShape::LowShelf, 6.0f, 0.7071f, ShapeCase::AtDc, 6.0, "low shelf at DC"},
      {BiquadShape::LowShelf, -9.0f, 0.7071f, ShapeCase::AtNyquist, 0.0, "low shelf at Nyquist"},
      {BiquadShape::HighShelf, -9.0f, 0.7071f, ShapeCase::AtNyquist, -9.0, "high shelf at Nyquist"},
      {BiquadShape::HighShelf, 6.0f, 0.7071f, ShapeCase::AtDc, 0.0, "high shelf at DC"},
      {BiquadShape::LowPass, 12.0f, 0.70710678f, ShapeCase::AtF0, -3.0103, "low-pass at f0"},
      {BiquadShape::LowPass, 0.0f, 0.70710678f, ShapeCase::AtDc, 0.0, "low-pass at DC"},
      {BiquadShape::HighPass, 0.0f, 0.70710678f, ShapeCase::AtF0, -3.0103, "high-pass at f0"},
      {BiquadShape::HighPass, -5.0f, 0.70710678f, ShapeCase::AtNyquist, 0.0, "high-pass at Nyquist"},
      {BiquadShape::BandPass, 9.0f, 3.0f, ShapeCase::AtF0, 0.0, "band-pass at f0"},
      {BiquadShape::Notch, 0.0f, 4.0f, ShapeCase::AtDc, 0.0, "notch at DC"},
  };
  struct Rate {
    float asked, designed, f0;
  };
  for (const Rate rate : {Rate{44100.0f, 44100.0f, 1000.0f}, Rate{48000.0f, 48000.0f, 3000.0f},
                          Rate{96000.0f, 96000.0f, 10000.0f}, Rate{500.0f, 1000.0f, 200.0f}}) {
    for (const ShapeCase& c : cases) {
      const BiquadDesign d = biquad_design(c.shape, rate.f0, c.gain_db, c.q, rate.asked);
      const double f0 = rate.f0;
      const double at = c.where == ShapeCase::AtF0   ? f0
                        : c.where == ShapeCase::AtDc ? 0.0
                                                     : static_cast<double>(rate.designed) / 2.0;
      const double db = magnitude_db(d, at, rate.designed);
      EXPECT_NEAR(db, c.expected_db, 0.02) << c.what << " at " << rate.asked << " Hz";
      if (c.where == ShapeCase::AtF0) {
        EXPECT_NEAR(sine_gain_db(d, rate.f0, rate.designed), db, 0.05) << c.what << " sine at " << rate.asked;
      }
    }
    // The notch nulls its centre, in the response and in the recurrence.
    const BiquadDesign notch = biquad_design(BiquadShape::Notch, rate.f0, 0.0f, 4.0f, rate.asked);
    EXPECT_LT(magnitude_db(notch, rate.f0, rate.designed), -60.0) << rate.asked;
    EXPECT_LT(sine_gain_db(notch, rate.f0, rate.designed), -40.0) << rate.asked;
  }
}

TEST(BiquadDesign, FlatPeakAtZeroGain) {
  const BiquadDesign d = biquad_design(BiquadShape::Peak, 1234.0f, 0.0f, 0.9f, 48000.0f);
  EXPECT_EQ(d.b0, 1.0f);
  EXPECT_EQ(d.b1, d.a1);
  EXPECT_EQ(d.b2, d.a2);
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(BiquadCoefficients, ChangeDetection) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Call {
    BiquadShape shape;
    float frequency, gain_db, q, rate;
    bool changed;
    float stored_frequency, stored_q, stored_rate;
    const char* what;
  };
  const Call calls[] = {
      {BiquadShape::Peak, 1000.0f, 3.0f, 1.0f, 48000.0f, true, 1000.0f, 1.0f, 48000.0f, "first set designs"},
      {BiquadShape::Peak, 1000.0f, 3.0f, 1.0f, 48000.0f, false, 1000.0f, 1.0f, 48000.0f, "identical call"},
      {BiquadShape::Peak, 5.0f, 3.0f, 1.0f, 48000.0f, true, 10.0f, 1.0f, 48000.0f, "5 Hz clamps to 10"},
      {BiquadShape::Peak, 8.0f, 3.0f, 1.0f, 48000.0f, false, 10.0f, 1.0f, 48000.0f, "8 Hz clamps to 10 too"},
      {BiquadShape::Peak, 8.0f, 0.0f, 1.0f, 48000.0f, true, 10.0f, 1.0f, 48000.0f, "+0 dB"},
      {BiquadShape::Peak, 8.0f, -0.0f, 1.0f, 48000.0f, true, 10.0f, 1.0f, 48000.0f, "-0 dB differs from +0"},
      {BiquadShape::Peak, 8.0f, nan, 1.0f, 48000.0f, true, 10.0f, 1.0f, 48000.0f, "NaN gain"},
      {BiquadShape::Peak, 8.0f, nan, 1.0f, 48000.0f, false, 10.0f, 1.0f, 48000.0f, "repeated NaN gain"},
      {BiquadShape::LowPass, 30000.0f, 0.0f, 0.01f, 44100.0f, true, 21609.0f, 0.05f, 44100.0f,
       "clamped to 0.49 fs, Q 0.05"},
      {BiquadShape::LowPass, 30000.0f, 4.0f, 0.01f, 44100.0f, true, 21609.0f, 0.05f, 44100.0f,
       "gain change on a low-pass"},
      {BiquadShape::LowPass, 300.0f, 4.0f, nan, 500.0f, true, 300.0f, 0.05f, 1000.0f, "rate below 1000, NaN Q"},
      {BiquadShape::LowPass, 300.0f, 4.0f, 0.05f, nan, false, 300.0f, 0.05f, 1000.0f, "NaN rate counts as 1000"},
      {BiquadShape::HighPass, 300.0f, 4.0f, 0.05f, 1000.0f, true, 300.0f, 0.05f, 1000.0f, "shape change"},
  };
  BiquadCoefficients bq{};
  bq.z1 = 0.25f;
  bq.z2 = -0.5f;
  for (const Call& c : calls) {
    const float b0_before = bq.b0;
    EXPECT_EQ(bq.set(c.shape, c.frequency, c.gain_db, c.q, c.rate), c.changed) << c.what;
    EXPECT_EQ(bq.frequency, c.stored_frequency) << c.what;
    EXPECT_EQ(bq.q, c.stored_q) << c.what;
    EXPECT_EQ(bq.sample_rate, c.stored_rate) << c.what;
    EXPECT_TRUE(same_bits(bq.gain_db, c.gain_db)) << c.what;
    EXPECT_EQ(bq.shape, c.shape) << c.what;
    if (!c.changed) {
      EXPECT_TRUE(same_bits(bq.b0, b0_before)) << c.what;
    }
    if (c.changed && !std::isnan(c.gain_db)) {
      const BiquadDesign d = biquad_design(c.shape, c.frequency, c.gain_db, c.q, c.rate);
      EXPECT_EQ(bq.b0, d.b0) << c.what;
      EXPECT_EQ(bq.a2, d.a2) << c.what;
    }
  }
  EXPECT_EQ(bq.z1, 0.25f);  // the state is the owner's
  EXPECT_EQ(bq.z2, -0.5f);
}

TEST(BiquadCoefficients, NanFrequencyStaysNan) {
  BiquadCoefficients bq{};
  EXPECT_TRUE(bq.set(BiquadShape::Peak, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 48000.0f));
  EXPECT_TRUE(std::isnan(bq.frequency));
  EXPECT_FALSE(bq.set(BiquadShape::Peak, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f, 48000.0f));
}

// The flushing section step: what is not a normal number never reaches the output or the
// states, and normal signals run the plain transposed direct form II.
TEST(BiquadStepFlushed, FlushesOutputAndStates) {
  BiquadCoefficients c;
  ASSERT_TRUE(c.set(BiquadShape::LowPass, 1000.0f, 0.0f, 0.70710677f, 48000.0f));
  struct Case {
    const char* name;
    float x;
    float z1, z2;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case k : {Case{"NaN input", nan, 0.1f, 0.05f}, Case{"infinite input", inf, 0.0f, 0.0f},
                       Case{"NaN state", 0.5f, nan, 0.0f}, Case{"subnormal everywhere", 1e-40f, 1e-41f, 1e-42f}}) {
    BiquadCoefficients s = c;
    s.z1 = k.z1;
    s.z2 = k.z2;
    const float y = biquad_step_flushed(s, k.x);
    EXPECT_TRUE(y == 0.0f || std::isnormal(y)) << k.name << ": " << y;
    EXPECT_TRUE(s.z1 == 0.0f || std::isnormal(s.z1)) << k.name << ": " << s.z1;
    EXPECT_TRUE(s.z2 == 0.0f || std::isnormal(s.z2)) << k.name << ": " << s.z2;
    EXPECT_FALSE(std::signbit(y) && y == 0.0f) << k.name << ": flushed to +0";
  }
  BiquadCoefficients s = c;
  const float y = biquad_step_flushed(s, 0.25f);
  EXPECT_EQ(y, c.b0 * 0.25f);
  EXPECT_EQ(s.z1, c.b1 * 0.25f - c.a1 * y);
  EXPECT_EQ(s.z2, c.b2 * 0.25f - c.a2 * y);
}

}  // namespace
}  // namespace brimholt::core
