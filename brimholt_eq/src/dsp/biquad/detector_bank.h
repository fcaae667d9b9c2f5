// The level detectors of the dynamic bands: per band a filter of both input channels
// (low-pass under a low shelf, band-pass under a bell, high-pass under a high shelf) and a
// smoothed power envelope of the louder channel (attack 10 ms, release 120 ms), so the
// detection is stereo-linked and looks at the input before equalisation.
//
// Per call the caller names the bands to detect (begin), redesigns their filters on the
// frames where the dynamic gains are re-evaluated (design), runs every frame through all of
// them at once (tick) and hands the states back (end). The detectors of up to four bands
// share each vector operation; the results are those of one band at a time.
// [audio thread] everything: noexcept, no allocation, no locks.
#pragma once

#include <array>
#include <cstdint>

#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/dsp/biquad/eq_section.h"
#include "brimholt_eq/src/dsp/biquad/lanes.h"

namespace brimholt::eq {

class DetectorBank {
 public:
  DetectorBank();

  // Envelope coefficients: the weight of the old envelope while the power rises (attack)
  // and while it falls (release).
  void set_coefficients(float attack, float release) noexcept;

  // Clears every detector state and envelope.
  void reset() noexcept;
  // Clears one band's detector states and envelope.
  void clear_band(std::size_t band) noexcept;

  // Starts a call detecting bands[0 .. count - 1] (band indexes, each at most once).
  void begin(const std::uint8_t* bands, std::uint32_t count) noexcept;
  // Redesigns the detector at position k of the call (change-detected).
  void design(std::uint32_t k, std::uint8_t shape_code, float frequency_hz, float q, float sample_rate_hz) noexcept;
  // Frames x[0 .. n - 1] through every detector of the call, in order; updates the
  // envelopes.
  void tick(const Lanes* x, std::uint32_t n) noexcept;
  // Envelope (mean-square power) of position k, current within the call.
  float envelope_at(std::uint32_t k) const noexcept { return env_[k]; }
  // Hands the states and envelopes of the call back to their bands.
  void end() noexcept;

  // ---- per band, between calls
  float envelope(std::size_t band) const noexcept { return envelopes_[band]; }
  const SectionDesign& design_of(std::size_t band) const noexcept { return designs_[band]; }
  const LaneState& state_of(std::size_t band) const noexcept { return states_[band]; }

  void set_vector_width(VectorWidth w) noexcept { width_ = supported_width(w); }

 private:
  static constexpr std::uint32_t kLanes = 16;  // 12 bands padded to whole groups of four

  void load_coefficients(std::uint32_t k, const SectionCoefficients& c) noexcept;
  void tick_sse2(const Lanes* x, std::uint32_t n) noexcept;
  void tick_avx(const Lanes* x, std::uint32_t n) noexcept;
  void tick_avx512(const Lanes* x, std::uint32_t n) noexcept;

  // Per band, between calls.
  std::array<SectionDesign, kBandCount> designs_{};
  std::array<LaneState, kBandCount> states_{};
  std::array<float, kBandCount> envelopes_{};

  // The call's detectors by position; unused positions have zero coefficients and stay 0.
  std::uint32_t count_ = 0;
  std::uint32_t groups_ = 0;  // groups of four positions in use
  std::array<std::uint8_t, kLanes> bands_{};
  alignas(64) std::array<Lanes, kLanes> a1_{}, a2_{}, b0_{}, b1_{}, b2_{}, s1_{}, s2_{};
  alignas(16) std::array<float, kLanes> env_{};

  float attack_ = 0.0f, release_ = 0.0f;
  float one_minus_attack_ = 1.0f, one_minus_release_ = 1.0f;
  VectorWidth width_ = VectorWidth::k128;
};

}  // namespace brimholt::eq
