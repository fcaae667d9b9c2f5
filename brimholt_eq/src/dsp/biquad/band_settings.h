// One band's values for one frame, as the band engine, the response evaluation and the
// editor's band snapshot use them. [any thread] Plain value type.
#pragma once

#include <cstdint>

#include "brimholt_eq/src/dsp/biquad/eq_section.h"

namespace brimholt::eq {

inline constexpr std::size_t kBandCount = 12;
inline constexpr std::uint64_t kMaxSectionsPerBand = 4;

struct BandSettings {
  std::uint64_t sections = 1;  // 1, 2 or 4 from the cut slope (12, 24, 48 dB/oct)
  std::int32_t index = 0;      // band index 0..11
  float frequency = 1000.0f;   // Hz
  float gain_db = 0.0f;        // dB
  float q = 1.0f;
  float threshold_db = -24.0f;            // dynamic threshold, dB [-72, 0]
  float range_db = -6.0f;                 // dynamic range, dB [-24, 24]
  std::uint8_t band_type = shape::kPeak;  // 0..5, the shape code
  bool enabled = false;                   // `enable` and `present` both on
  bool solo = false;
  bool dynamic = false;
};

// Sections of a cut slope value: below 1 -> 1, 1 -> 2, 2 and above -> 4.
constexpr std::uint64_t sections_for_slope(std::int32_t slope) noexcept { return slope < 1 ? 1 : (slope == 1 ? 2 : 4); }

// Sections a band applies in cascade: the slope's count for the cuts (types 0 and 4), one
// for every other type.
constexpr std::uint64_t cascade_sections(std::uint8_t band_type, std::uint64_t sections) noexcept {
  if (band_type != shape::kHighPass && band_type != shape::kLowPass) return 1;
  return sections == 2 ? 2 : (sections == 4 ? 4 : 1);
}

// Whether a band of this type follows the dynamic law (shelves and bells).
constexpr bool is_dynamic_type(std::uint8_t band_type) noexcept {
  return band_type == shape::kLowShelf || band_type == shape::kPeak || band_type == shape::kHighShelf;
}

}  // namespace brimholt::eq
