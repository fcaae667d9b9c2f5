// The equaliser's section design: the design domain and its 22 kHz cap, the coefficient
// table, change detection, the state guard, and the response the editor draws against the
// gain measured through the sections themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "brimholt_eq/src/dsp/biquad/band_response.h"
#include "brimholt_eq/src/dsp/biquad/eq_section.h"

namespace brimholt::eq {
namespace {

TEST(SectionDesign, FrequencyDomainIsCappedAt22kHzAndBelowNyquist) {
  struct Case {
    float rate, asked, designed;
  };
  const Case cases[] = {
      {44100.0f, 22000.0f, 22000.0f},  // 0.499 * 44100 = 22005.9 is above the cap
      {48000.0f, 24000.0f, 22000.0f}, {32000.0f, 22000.0f, 15968.0f}, {8000.0f, 5000.0f, 3992.0f},
      {8000.0f, 1.0f, 10.0f},         {500.0f, 20000.0f, 499.0f},  // rates below 1 kHz count as 1 kHz
  };
  for (const Case& c : cases) {
    SectionDesign d;
    d.set(shape::kPeak, c.asked, 3.0f, 1.0f, c.rate);
    EXPECT_EQ(d.frequency_hz(), c.designed) << c.rate << " Hz, asked " << c.asked;
    EXPECT_EQ(d.sample_rate_hz(), c.rate);  // stored as passed
  }
  EXPECT_EQ(max_design_frequency(std::nanf("")), 499.0f);
  EXPECT_TRUE(std::isnan(clamp_design_frequency(std::nanf(""), 48000.0f)));
}

// At w0 = pi/2 (cos 0, sin 1) every row of the cookbook table reduces to a short form.
TEST(SectionDesign, CoefficientTableAtAQuarterOfTheRate) {
  const float q = 2.0f, gain_db = 8.0f;
  const double alpha = 1.0 / (2.0 * static_cast<double>(q));
  const double a = std::pow(10.0, static_cast<double>(gain_db) / 40.0);
  const double sa = 2.0 * std::sqrt(a) * alpha;
  const double pass0 = 1.0 + alpha;
  struct Case {
    std::uint8_t shape;
    SectionCoefficients want;
  };
  const double shelf0 = (a + 1.0) + sa;
  const Case cases[] = {
      {shape::kHighPass, {0.0, (1 - alpha) / pass0, 0.5 / pass0, -1.0 / pass0, 0.5 / pass0}},
      {shape::kLowPass, {0.0, (1 - alpha) / pass0, 0.5 / pass0, 1.0 / pass0, 0.5 / pass0}},
      {shape::kNotch, {0.0, (1 - alpha) / pass0, 1.0 / pass0, 0.0, 1.0 / pass0}},
      {shape::kBandPass, {0.0, (1 - alpha) / pass0, alpha / pass0, 0.0, -alpha / pass0}},
      {shape::kPeak,
       {0.0, (1 - alpha / a) / (1 + alpha / a), (1 + alpha * a) / (1 + alpha / a), 0.0,
        (1 - alpha * a) / (1 + alpha / a)}},
      {shape::kLowShelf,
       {-2.0 * (a - 1) / shelf0, ((a + 1) - sa) / shelf0, a * ((a + 1) + sa) / shelf0, 2.0 * a * (a - 1) / shelf0,
        a * ((a + 1) - sa) / shelf0}},
      {shape::kHighShelf,
       {2.0 * (a - 1) / shelf0, ((a + 1) - sa) / shelf0, a * ((a + 1) + sa) / shelf0, -2.0 * a * (a - 1) / shelf0,
        a * ((a + 1) - sa) / shelf0}},
  };
  for (const Case& c : cases) {
    const SectionCoefficients got = section_design(c.shape, 12000.0f, gain_db, q, 48000.0f);
    EXPECT_NEAR(got.a1, c.want.a1, 1e-12) << int(c.shape);
    EXPECT_NEAR(got.a2, c.want.a2, 1e-12) << int(c.shape);
    EXPECT_NEAR(got.b0, c.want.b0, 1e-12) << int(c.shape);
    EXPECT_NEAR(got.b1, c.want.b1, 1e-12) << int(c.shape);
    EXPECT_NEAR(got.b2, c.want.b2, 1e-12) << int(c.shape);
  }
  // Q below 0.05 (or NaN) designs as 0.05.
  EXPECT_EQ(section_design(shape::kPeak, 1000.0f, 3.0f, 0.001f, 48000.0f),
            section_design(shape::kPeak, 1000.0f, 3.0f, 0.05f, 48000.0f));
  EXPECT_EQ(section_design(shape::kPeak, 1000.0f, 3.0f, std::nanf(""), 48000.0f),
            section_design(shape::kPeak, 1000.0f, 3.0f, 0.05f, 48000.0f));
}

TEST(SectionDesign, RedesignsOnlyWhenAnInputChanges) {
  SectionDesign d;
  // The first set designs whatever the inputs, even ones equal to the initial stored values.
  EXPECT_TRUE(d.set(shape::kPeak, 0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_NE(d.coefficients().a1, 0.0);
  EXPECT_FALSE(d.set(shape::kPeak, 0.0f, 0.0f, 0.0f, 0.0f));
  // A peak at 0 dB is flat: numerator and denominator are the same.
  const SectionCoefficients& flat = d.coefficients();
  EXPECT_EQ(flat.b0, 1.0);
  EXPECT_EQ(flat.b1, flat.a1);
  EXPECT_EQ(flat.b2, flat.a2);

  EXPECT_TRUE(d.set(shape::kHighPass, 200.0f, 0.0f, 0.7f, 48000.0f));
  const SectionCoefficients hp = d.coefficients();
  EXPECT_FALSE(d.set(shape::kHighPass, 200.0f, 0.0f, 0.7f, 48000.0f));
  // A gain change on a high-pass redesigns (the stored gain differs) to the same filter.
  EXPECT_TRUE(d.set(shape::kHighPass, 200.0f, 5.0f, 0.7f, 48000.0f));
  EXPECT_EQ(d.coefficients(), hp);
  // Frequencies that clamp to the same value are the same design.
  EXPECT_TRUE(d.set(shape::kHighPass, 30000.0f, 5.0f, 0.7f, 48000.0f));
  EXPECT_FALSE(d.set(shape::kHighPass, 40000.0f, 5.0f, 0.7f, 48000.0f));
  EXPECT_TRUE(d.set(shape::kHighPass, 30000.0f, 5.0f, 0.7f, 44100.0f));
  EXPECT_TRUE(d.set(shape::kLowPass, 30000.0f, 5.0f, 0.7f, 44100.0f));
}

TEST(EqSection, StatesBelow1e30AreFlushed) {
  struct Case {
    double x;
    bool kept;
  };
  for (const Case& c : {Case{1e-31, false}, Case{-1e-31, false}, Case{1e-29, true}, Case{1.0, true}}) {
    EqSection s;
    s.set(shape::kHighPass, 1000.0f, 0.0f, 0.707f, 48000.0f);
    s.tick(c.x);  // states become a fraction of x of order one
    EXPECT_EQ(s.s1() != 0.0 && s.s2() != 0.0, c.kept) << c.x;
  }
  EXPECT_EQ(EqSection::flush_state(std::nan("")), 0.0);
  EXPECT_EQ(EqSection::flush_state(INFINITY), 0.0);
}

// Gain in dB of a sine at f through a chain of identical sections, measured once settled.
double measured_gain_db(const BandSettings& band, float f, float rate) {
  std::vector<EqSection> chain(cascade_sections(band.band_type, band.sections));
  for (auto& s : chain) s.set(band.band_type, band.frequency, band.gain_db, band.q, rate);
  const int settle = static_cast<int>(rate), frames = static_cast<int>(rate);
  double sc = 0.0, ss = 0.0;  // least-squares projection onto cos and sin
  for (int i = 0; i < settle + frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(f) * i / static_cast<double>(rate);
    double y = std::sin(phase);
    for (auto& s : chain) y = s.tick(y);
    if (i >= settle) {
      sc += y * std::cos(phase);
      ss += y * std::sin(phase);
    }
  }
  return 20.0 * std::log10(2.0 * std::hypot(sc, ss) / frames);
}

TEST(BandResponse, MatchesTheGainMeasuredThroughTheSections) {
  BandSettings bell;
  bell.enabled = true;
  bell.band_type = shape::kPeak;
  bell.frequency = 1000.0f;
  bell.gain_db = 6.0f;
  bell.q = 1.0f;
  EXPECT_NEAR(band_response_db(bell, 1000.0f, 48000.0f, 0.0f), 6.00f, 0.005f);
  EXPECT_NEAR(measured_gain_db(bell, 1000.0f, 48000.0f), 6.00, 0.01);

  BandSettings cut;
  cut.enabled = true;
  cut.band_type = shape::kHighPass;
  cut.frequency = 1000.0f;
  cut.q = 0.707f;
  cut.sections = 4;  // 48 dB/oct
  const float one = [&] {
    BandSettings single = cut;
    single.sections = 1;
    return band_response_db(single, 1000.0f, 48000.0f, 0.0f);
  }();
  EXPECT_FLOAT_EQ(band_response_db(cut, 1000.0f, 48000.0f, 0.0f), 4.0f * one);
  EXPECT_NEAR(band_response_db(cut, 1000.0f, 48000.0f, 0.0f), -12.04f, 0.02f);
  EXPECT_NEAR(measured_gain_db(cut, 1000.0f, 48000.0f), band_response_db(cut, 1000.0f, 48000.0f, 0.0f), 0.01);

  // Several shapes and frequencies, with an extra gain as the dynamic offset would add.
  for (std::uint8_t type : {shape::kLowShelf, shape::kPeak, shape::kHighShelf, shape::kLowPass, shape::kNotch}) {
    BandSettings b;
    b.enabled = true;
    b.band_type = type;
    b.frequency = 2000.0f;
    b.gain_db = -4.0f;
    b.q = 1.5f;
    b.sections = 2;
    for (float f : {150.0f, 1700.0f, 2300.0f, 9000.0f}) {
      BandSettings shifted = b;
      shifted.gain_db = b.gain_db + 2.5f;
      EXPECT_NEAR(measured_gain_db(shifted, f, 44100.0f), band_response_db(b, f, 44100.0f, 2.5f), 0.01)
          << int(type) << " at " << f;
    }
  }

  BandSettings off = bell;
  off.enabled = false;
  EXPECT_EQ(band_response_db(off, 1000.0f, 48000.0f, 0.0f), 0.0f);
}

}  // namespace
}  // namespace brimholt::eq
