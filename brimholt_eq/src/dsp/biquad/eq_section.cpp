#include "brimholt_eq/src/dsp/biquad/eq_section.h"

#include <bit>
#include <cmath>

#include "brimholt_core/src/biquad/cookbook_terms.h"

namespace brimholt::eq {

namespace {

constexpr double kTwoPi = 6.283185307179586;

float design_rate(float sample_rate_hz) noexcept { return std::fmax(sample_rate_hz, 1000.0f); }

bool same_bits(float a, float b) noexcept { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The coefficient table for a shape, given cos and sin of w0.
SectionCoefficients design_from_trig(std::uint8_t shape_code, double c, double s, float gain_db, float q) noexcept {
  const double alpha = s / (2.0 * static_cast<double>(std::fmax(q, 0.05f)));
  const double a = std::pow(10.0, static_cast<double>(gain_db) / 40.0);
  const core::CookbookTerms<double> t = core::cookbook_terms(shape_code, c, alpha, a);
  return {t.a1 / t.a0, t.a2 / t.a0, t.b0 / t.a0, t.b1 / t.a0, t.b2 / t.a0};
}

double w0_of(float clamped_frequency_hz, float rate_hz) noexcept {
  return static_cast<double>(clamped_frequency_hz) * kTwoPi / static_cast<double>(rate_hz);
}

}  // namespace

float max_design_frequency(float sample_rate_hz) noexcept {
  return std::fmin(0.499f * design_rate(sample_rate_hz), 22000.0f);
}

float clamp_design_frequency(float frequency_hz, float sample_rate_hz) noexcept {
  if (std::isnan(frequency_hz)) return frequency_hz;
  const float f = frequency_hz > 10.0f ? frequency_hz : 10.0f;
  const float f_max = max_design_frequency(sample_rate_hz);
  return f < f_max ? f : f_max;
}

SectionCoefficients section_design(std::uint8_t shape_code, float frequency_hz, float gain_db, float q,
                                   float sample_rate_hz) noexcept {
  const float fs = design_rate(sample_rate_hz);
  const double w0 = w0_of(clamp_design_frequency(frequency_hz, sample_rate_hz), fs);
  return design_from_trig(shape_code, std::cos(w0), std::sin(w0), gain_db, q);
}

bool SectionDesign::set(std::uint8_t shape_code, float frequency_hz, float gain_db, float q,
                        float sample_rate_hz) noexcept {
  // The clamp depends on the frequency and the rate alone: most calls repeat the last ones.
  if (!same_bits(frequency_hz, input_frequency_hz_) || !same_bits(sample_rate_hz, input_rate_hz_)) {
    input_frequency_hz_ = frequency_hz;
    input_rate_hz_ = sample_rate_hz;
    input_clamped_hz_ = clamp_design_frequency(frequency_hz, sample_rate_hz);
  }
  const float f = input_clamped_hz_;
  if (shape_ != shape::kNeverDesigned && shape_ == shape_code && same_bits(f, frequency_hz_) &&
      same_bits(gain_db, gain_db_) && same_bits(q, q_) && same_bits(sample_rate_hz, sample_rate_hz_)) {
    return false;
  }
  const float fs = design_rate(sample_rate_hz);
  if (!trig_valid_ || !same_bits(f, trig_frequency_hz_) || !same_bits(fs, trig_rate_hz_)) {
    const double w0 = w0_of(f, fs);
    cos_w0_ = std::cos(w0);
    sin_w0_ = std::sin(w0);
    trig_frequency_hz_ = f;
    trig_rate_hz_ = fs;
    trig_valid_ = true;
  }
  c_ = design_from_trig(shape_code, cos_w0_, sin_w0_, gain_db, q);
  frequency_hz_ = f;
  gain_db_ = gain_db;
  q_ = q;
  shape_ = shape_code;
  sample_rate_hz_ = sample_rate_hz;
  return true;
}

}  // namespace brimholt::eq
