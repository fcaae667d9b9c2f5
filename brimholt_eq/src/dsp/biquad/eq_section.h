// The equaliser's second-order sections, in double precision: cookbook coefficients for the
// six band shapes and a band-pass, a design cache that recomputes only when an input changes,
// and the transposed direct form II section used by the detectors, the solo filter and the
// response evaluation.
// [any thread] on its own object; set, tick and clear_state are real-time safe (no
// allocation, no locks; trigonometry and pow only when a design input changed).
#pragma once

#include <cstdint>

namespace brimholt::eq {

// Shape codes. 0..5 are also the equaliser's band types; 6 serves the solo filter and the
// bell detectors; 7 marks a section that was never designed.
namespace shape {
inline constexpr std::uint8_t kHighPass = 0;
inline constexpr std::uint8_t kLowShelf = 1;
inline constexpr std::uint8_t kPeak = 2;
inline constexpr std::uint8_t kHighShelf = 3;
inline constexpr std::uint8_t kLowPass = 4;
inline constexpr std::uint8_t kNotch = 5;
inline constexpr std::uint8_t kBandPass = 6;  // 0 dB peak gain
inline constexpr std::uint8_t kNeverDesigned = 7;
}  // namespace shape

// Coefficients normalised to a0 = 1. The default is a pass-through.
struct SectionCoefficients {
  double a1 = 0.0;
  double a2 = 0.0;
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  bool operator==(const SectionCoefficients&) const = default;
};

// Highest design frequency at a sample rate: min(0.499 * max(rate, 1000), 22000) Hz in
// single precision (a NaN rate counts as 1000). Never below 499 Hz.
float max_design_frequency(float sample_rate_hz) noexcept;

// The frequency a design uses: clamped to [10, max_design_frequency]; NaN stays NaN.
float clamp_design_frequency(float frequency_hz, float sample_rate_hz) noexcept;

// Cookbook coefficients. shape 0..6; gain_db matters for the shelves and the peak; q is
// raised to at least 0.05 (NaN counts as 0.05); the rate to at least 1000 Hz.
SectionCoefficients section_design(std::uint8_t shape, float frequency_hz, float gain_db, float q,
                                   float sample_rate_hz) noexcept;

// The coefficients of a section plus the inputs of its last design.
class SectionDesign {
 public:
  // Redesigns when this is the first design or when the shape or any of the clamped
  // frequency, gain, Q and sample rate differs bit for bit from the stored one. Returns
  // whether it redesigned. The stored Q and rate are the values as passed.
  bool set(std::uint8_t shape, float frequency_hz, float gain_db, float q, float sample_rate_hz) noexcept;

  const SectionCoefficients& coefficients() const noexcept { return c_; }
  float frequency_hz() const noexcept { return frequency_hz_; }  // clamped
  float gain_db() const noexcept { return gain_db_; }
  float q() const noexcept { return q_; }
  std::uint8_t shape() const noexcept { return shape_; }
  float sample_rate_hz() const noexcept { return sample_rate_hz_; }

 private:
  SectionCoefficients c_{};
  float frequency_hz_ = 0.0f;
  float gain_db_ = 0.0f;
  float q_ = 0.0f;
  std::uint8_t shape_ = shape::kNeverDesigned;
  float sample_rate_hz_ = 0.0f;
  // cos and sin of the stored design's w0, reused when only the gain or Q moves (a dynamic
  // band changes its gain every 16 frames).
  double cos_w0_ = 1.0;
  double sin_w0_ = 0.0;
  float trig_frequency_hz_ = 0.0f;  // clamped frequency and clamped rate of cos_w0_/sin_w0_
  float trig_rate_hz_ = 0.0f;
  bool trig_valid_ = false;
  // The last frequency and rate passed to set, and the clamped frequency they give.
  float input_frequency_hz_ = 0.0f;
  float input_rate_hz_ = 0.0f;
  float input_clamped_hz_ = 10.0f;  // clamp_design_frequency(0, 0)
};

// One section with its own state.
class EqSection {
 public:
  void set(std::uint8_t shape, float frequency_hz, float gain_db, float q, float sample_rate_hz) noexcept {
    design_.set(shape, frequency_hz, gain_db, q, sample_rate_hz);
  }

  // One sample through the section. State values that are not finite or whose magnitude
  // is below 1e-30 are replaced by 0. The caller replaces a non-finite result by 0.
  double tick(double x) noexcept {
    const SectionCoefficients& c = design_.coefficients();
    const double y = c.b0 * x + s1_;
    s1_ = flush_state(c.b1 * x - c.a1 * y + s2_);
    s2_ = flush_state(c.b2 * x - c.a2 * y);
    return y;
  }

  void clear_state() noexcept {
    s1_ = 0.0;
    s2_ = 0.0;
  }

  const SectionDesign& design() const noexcept { return design_; }
  double s1() const noexcept { return s1_; }
  double s2() const noexcept { return s2_; }

  // The denormal and blow-up guard of the section state.
  static double flush_state(double s) noexcept {
    const double a = s < 0.0 ? -s : s;
    return (a >= 1e-30 && a <= 1.7976931348623157e308) ? s : 0.0;
  }

 private:
  SectionDesign design_{};
  double s1_ = 0.0;
  double s2_ = 0.0;
};

}  // namespace brimholt::eq
