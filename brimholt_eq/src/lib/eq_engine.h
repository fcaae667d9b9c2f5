// The equaliser's signal path: per stereo frame a snapshot of every parameter, the
// stereo-linked detectors of the dynamic bands (redesigned and re-evaluated every 16th
// frame), the twelve band cascades of both channels, solo, output gain and the bypass and
// delta crossfades against the dry input, and a flush of every result that is not a normal
// number. It adds no latency: the aligned dry signal is the input frame itself.
//
// [audio thread] process, process_frame, reset, publish_telemetry: noexcept, no allocation,
// no locks. Construction and set_sample_rate: [main thread, not processing].
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_eq/src/dsp/biquad/band_settings.h"
#include "brimholt_eq/src/dsp/biquad/detector_bank.h"
#include "brimholt_eq/src/dsp/biquad/filter_bank.h"
#include "brimholt_eq/src/dsp/biquad/lanes.h"
#include "brimholt_eq/src/dsp/telemetry/response_telemetry.h"
#include "brimholt_eq/src/lib/eq_params.h"

namespace brimholt::eq {

// Every parameter of one frame.
struct FrameSettings {
  std::uint64_t active_count = 0;  // bands 0 .. active_count - 1 may process (at most 12)
  std::array<BandSettings, kBandCount> bands{};
  float output_gain_db = 0.0f;
  bool bypass = false;
  bool delta = false;
};

// The switches the plug-in reads once per block.
struct BlockControls {
  std::uint64_t active_count = 0;  // at most 12
  bool bypass = false;
  bool delta = false;
};

// [audio thread] One band's settings for the next frame: advances its frequency, gain and
// Q smoothers by one sample.
BandSettings band_settings(BandParams& group, std::int32_t index) noexcept;
// [any thread] The same from the parameters' current values, smoothers untouched (the
// editor's band snapshot).
BandSettings band_snapshot(const BandParams& group, std::int32_t index) noexcept;

class EqEngine {
 public:
  explicit EqEngine(float sample_rate_hz);

  // Re-rates (at least 1000 Hz) and clears.
  void set_sample_rate(float sample_rate_hz);
  // Clears filter and detector states, envelopes, dynamic gains, the detector counter, the
  // output gain and the crossfades (the next frame takes bypass and delta at once).
  void reset() noexcept;

  // n frames with the settings read from the parameters: the switches and band types once,
  // at the first frame, the smoothed values every frame (every band's smoothers advance
  // once per frame, used or not). in may be the same storage as out.
  void process(EqParams& params, const BlockControls& controls, const float* in_left, const float* in_right,
               float* out_left, float* out_right, std::uint32_t frames) noexcept;

  // One frame with explicit settings.
  core::StereoFrame process_frame(core::StereoFrame input, const FrameSettings& settings) noexcept;

  // The bank's designs (both channels share them) and the last frame's output gain.
  void publish_telemetry(ResponseTelemetry& telemetry) const noexcept { telemetry.publish(bank_, output_gain_db_); }

  const std::array<float, kBandCount>& dynamic_gain_db() const noexcept { return dynamic_gain_db_; }
  float envelope(std::size_t band) const noexcept { return detectors_.envelope(band); }  // mean-square band power
  float output_gain_db() const noexcept { return output_gain_db_; }
  std::uint64_t detect_counter() const noexcept { return detect_counter_; }
  float sample_rate_hz() const noexcept { return bank_.sample_rate_hz(); }
  float attack_coeff() const noexcept { return attack_coeff_; }
  float release_coeff() const noexcept { return release_coeff_; }
  const FilterBank& bank() const noexcept { return bank_; }
  const DetectorBank& detectors() const noexcept { return detectors_; }
  // The vector width of the cascades and detectors (the widest available by default);
  // every width gives the same results, which the tests compare.
  void set_vector_width(VectorWidth w) noexcept {
    bank_.set_vector_width(w);
    detectors_.set_vector_width(w);
  }

 private:
  static constexpr std::uint32_t kChunk = FilterBank::kMaxChunk;

  template <class Source>
  void run(Source& source, const float* in_left, const float* in_right, float* out_left, float* out_right,
           std::uint32_t frames) noexcept;
  std::uint32_t begin_call(const FrameSettings& s) noexcept;      // returns the dynamic bands' mask
  bool detect(const FrameSettings& s, std::uint32_t f) noexcept;  // chunk frame f; true on a re-evaluation
  void flush_detectors(std::uint32_t end) noexcept;  // filters the chunk's frames not yet detected, up to end
  void sanitize(const float* in_left, const float* in_right, std::uint32_t count) noexcept;
  void mix(bool bypass, bool delta, const float* in_left, const float* in_right, float* out_left, float* out_right,
           std::uint32_t count) noexcept;
  float output_gain_linear(float gain_db) noexcept;

  core::DelayLine dry_;
  FilterBank bank_;
  DetectorBank detectors_;
  std::array<float, kBandCount> dynamic_gain_db_{};
  std::uint64_t detect_counter_ = 0;  // 0..15
  float attack_coeff_ = 0.0f;
  float release_coeff_ = 0.0f;
  float output_gain_db_ = 0.0f;

  // Per call: the dynamic bands in band order.
  std::uint32_t dynamic_count_ = 0;
  std::uint32_t pending_from_ = 0;  // first chunk frame the detectors have not filtered yet
  std::array<std::uint8_t, kBandCount> dynamic_bands_{};
  // Per band, the detector powers beyond which the dynamic gain is known without its
  // logarithm: below `below` the level is under the threshold, above `above` more than
  // 12 dB over it (for threshold_db).
  struct DetectorBounds {
    float threshold_db = std::numeric_limits<float>::quiet_NaN();
    double below = std::numeric_limits<double>::quiet_NaN();
    double above = std::numeric_limits<double>::quiet_NaN();
  };
  std::array<DetectorBounds, kBandCount> bounds_{};
  // Cache of 10^(dB / 20) for the output gain.
  float cached_gain_db_ = 0.0f;
  float cached_gain_ = 1.0f;

  // Chunk scratch.
  std::array<Lanes, kChunk> input_{};
  std::array<float, kChunk> wet_left_{};
  std::array<float, kChunk> wet_right_{};
  std::array<float, kChunk> gain_{};
};

}  // namespace brimholt::eq
