// The band cascades of the equaliser for both channels: twelve bands of up to four
// identical sections plus the solo band-pass, in double precision, with the band
// transitions (a band entering or leaving processing, a slope change, a new soloed band)
// that start the affected filters from cleared states.
//
// Both channels always see the same band settings, so each band keeps one design and a
// state per channel; the channels run side by side in two lanes. Frames are processed in
// chunks: the caller brings the designs up to date frame by frame (update for a frame
// whose band switches may have changed, refresh for later frames of the same call) and
// marks each frame, then run() filters the whole chunk. Inside run the sections work as a
// wavefront: in one step section j filters frame t - j, so the sections of one step are
// independent of each other and the processor overlaps them instead of waiting for each
// section's result before starting the next one. The result is bit for bit what filtering
// one frame at a time through the cascade gives.
//
// [audio thread] everything but construction and set_sample_rate: noexcept, no allocation,
// no locks. Construction and set_sample_rate: [main thread, not processing].
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/dsp/biquad/eq_section.h"
#include "brimholt_eq/src/dsp/biquad/lanes.h"

namespace brimholt::eq {

class FilterBank {
 public:
  static constexpr std::uint32_t kMaxChunk = 512;  // frames per run()

  explicit FilterBank(float sample_rate_hz);

  // The design rate: max(rate, 1000) Hz (a NaN rate counts as 1000).
  void set_sample_rate(float sample_rate_hz) noexcept;
  float sample_rate_hz() const noexcept { return sample_rate_hz_; }

  // Clears every section and solo state, turns solo off and marks every band as not
  // processed. Designs and section counts stay.
  void clear() noexcept;

  // The full per-frame update for n = active_count bands: transitions, designs with the
  // dynamic offsets added to the gains, and the solo choice (the first processed band with
  // solo on). bands and gains_db hold kBandCount entries.
  void update(const BandSettings* bands, std::uint64_t active_count, const float* gains_db) noexcept;

  // The designs of a later frame whose band switches, types, slopes and solo flags equal
  // those of the last update: redesigns the processed bands whose bit is set in
  // bands_mask (bit i for band i), and the solo filter when its band is among them.
  void refresh(const BandSettings* bands, const float* gains_db, std::uint32_t bands_mask) noexcept;

  // Starts a chunk; the designs in force now are its starting point.
  void begin_chunk() noexcept;
  // Records the designs in force for frame `frame` of the chunk (0 .. kMaxChunk - 1), after
  // that frame's update or refresh.
  void mark_frame(std::uint32_t frame) noexcept;
  // Filters frames 0 .. frames - 1 of the chunk (every one of them marked). input holds
  // the frames with non-finite samples already replaced by 0. The outputs are in single
  // precision, as the signal passes between sections.
  void run(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept;

  // ---- what the telemetry and the tests read
  // Coefficients of a band's sections (every section of a band shares them).
  const SectionCoefficients& band_coefficients(std::size_t band) const noexcept {
    return designs_[band].coefficients();
  }
  const SectionDesign& band_design(std::size_t band) const noexcept { return designs_[band]; }
  // Sections in use (1, 2 or 4) and whether the band was processed in the last update.
  std::uint64_t band_section_count(std::size_t band) const noexcept { return section_counts_[band]; }
  bool band_processed(std::size_t band) const noexcept { return processed_[band]; }
  bool solo_active() const noexcept { return solo_active_; }
  std::int32_t solo_band() const noexcept { return solo_band_; }
  const SectionDesign& solo_design() const noexcept { return solo_design_; }
  // State of one section of a band for both channels.
  const LaneState& section_state(std::size_t band, std::size_t section) const noexcept {
    return states_[band * kMaxSectionsPerBand + section];
  }
  std::uint32_t active_sections() const noexcept { return cascade_size_; }

  // The vector width run() uses (clamped to what the processor has); the results are the
  // same at every width. Tests compare them.
  void set_vector_width(VectorWidth w) noexcept { width_ = supported_width(w); }
  VectorWidth vector_width() const noexcept { return width_; }

 private:
  static constexpr std::uint32_t kSlots = kBandCount + 1;  // twelve bands and the solo filter
  static constexpr std::uint32_t kSoloSlot = kBandCount;

  void clear_band(std::size_t band) noexcept;
  void redesign(std::size_t slot) noexcept;  // appends the slot's new design to the chunk
  void set_band(std::size_t band, const BandSettings& b, float gain_offset_db) noexcept;
  void set_solo(const BandSettings& b) noexcept;
  void rebuild_cascade() noexcept;
  void load_section(std::uint32_t j, const LaneCoefficients& c) noexcept;
  void apply_changes(std::uint32_t step, std::uint32_t sections, std::uint32_t& from) noexcept;
  void run_sse2(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept;
  void run_avx(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept;
  void run_avx512(const Lanes* input, std::uint32_t frames, float* out_left, float* out_right) noexcept;
  void run_steady_avx512(const Lanes* input, std::uint32_t t0, std::uint32_t t1, std::uint32_t quads,
                         std::uint32_t& from, float* out_left, float* out_right) noexcept;

  float sample_rate_hz_ = 44100.0f;
  VectorWidth width_ = VectorWidth::k128;
  bool solo_active_ = false;
  std::int32_t solo_band_ = 0;
  std::array<SectionDesign, kBandCount> designs_{};
  SectionDesign solo_design_{};
  std::array<LaneState, kBandCount * kMaxSectionsPerBand> states_{};
  LaneState solo_state_{};
  std::array<std::uint64_t, kBandCount> section_counts_{};
  std::array<bool, kBandCount> processed_{};

  // The cascade in processing order: band and state slot of each active section.
  static constexpr std::uint32_t kMaxCascade = kBandCount * kMaxSectionsPerBand;
  std::uint32_t cascade_size_ = 0;
  std::array<std::uint8_t, kMaxCascade> cascade_band_{};
  std::array<std::uint8_t, kMaxCascade> cascade_slot_{};
  // run()'s working copy of the cascade in processing order: each section's state and
  // current design, one array per value, so neighbouring sections sit side by side.
  alignas(64) std::array<Lanes, kMaxCascade> s1_{};
  alignas(64) std::array<Lanes, kMaxCascade> s2_{};
  alignas(64) std::array<Lanes, kMaxCascade> coef_a1_{}, coef_a2_{}, coef_b0_{}, coef_b1_{}, coef_b2_{};
  // The wide kernels' section outputs, two or four sections per slot after the slot whose
  // upper part holds the frame entering the cascade.
  alignas(64) std::array<Lanes, kMaxCascade + 4> slots_{};
  alignas(64) std::array<double, 8 * kMaxChunk> last_outputs_{};

  // Designs of the current chunk: every design in force at some frame, and per frame and
  // slot the one in force then.
  std::vector<LaneCoefficients> versions_;
  std::uint32_t version_count_ = 0;
  std::array<const LaneCoefficients*, kSlots> current_{};
  std::array<const LaneCoefficients*, kSlots> first_designs_{};  // in force at frame 0
  // Frames after the first at which designs changed: the slots that changed and the
  // designs in force from then on.
  struct Change {
    std::uint32_t frame = 0;
    std::uint32_t slots = 0;  // bit per slot
    std::array<const LaneCoefficients*, kSlots> designs{};
  };
  std::array<Change, kMaxChunk> changes_{};
  std::uint32_t change_count_ = 0;
  std::uint32_t pending_changes_ = 0;  // slots redesigned since the last marked frame
};

}  // namespace brimholt::eq
