// The null utility's signal core: per stereo frame it stores the main signal and the
// reference in one alignment ring, delays one of the two paths by 0..4096 frames (5 ms
// crossfades when the delay or the delayed path changes), scales the reference by a gain with
// the chosen sign and sums it with the main signal. The sum is the residual, "before
// routing": output gain, bypass and delta are the plug-in's. It also measures the residual's
// stereo RMS in back-to-back 100 ms windows and keeps the per-frame probe values the editor's
// detector lanes show.
//
// [audio thread] process_frame and reset: noexcept, no allocation, no locks.
// Construction: [main thread, not processing] (the plug-in's constructor and initialize);
// it allocates the ring.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "brimholt_core/src/delay/delay_line.h"

namespace brimholt::null {

// How the reference meets the main signal (the `mode` parameter).
enum class CombineMode : std::int32_t {
  SubtractReference = 0,  // residual = main - reference * gain
  AddReference = 1,       // residual = main + reference * gain
};

// Which path the alignment delay applies to (the `delay_target` parameter).
enum class DelayPath : std::int32_t {
  Reference = 0,
  Main = 1,
};

// The settings of one frame, as the plug-in reads them from its parameters.
struct NullSettings {
  float reference_gain_db = 0.0f;  // already smoothed by the caller
  float output_gain_db = 0.0f;     // carried along; applied by the plug-in, not here
  std::int32_t delay = 0;          // frames, clamped to [0, 4096]
  std::int32_t mode = 0;           // 0 subtracts the reference, any other value adds it
  std::int32_t delay_target = 0;   // 1 delays the Main path, any other value the Reference
};

// The probe values of the last frame, in the order of the product's detector lanes.
enum Probe : std::size_t {
  kAlignedMainLeft = 0,
  kAlignedReferenceLeft = 1,  // before the reference gain
  kResidualLeft = 2,
  kResidualRight = 3,
  kResidualRms = 4,  // the last published RMS
  kAlignedMainRight = 5,
  kProbeCount = 6,
};
using Probes = std::array<float, kProbeCount>;

class NullEngine {
 public:
  static constexpr std::int32_t kMaxDelay = 4096;            // frames
  static constexpr std::size_t kRingFrames = kMaxDelay + 1;  // 4097
  static constexpr float kRampSeconds = 0.005f;              // every crossfade of the engine
  static constexpr float kRmsWindowSeconds = 0.1f;

  // sample_rate_hz must be positive and finite. The ring starts zeroed, no delay on either
  // path, the path selector unset (it takes the first frame's target at once).
  explicit NullEngine(float sample_rate_hz);

  // Zeroes the ring, the delays, the RMS window and the probes; the path selector becomes
  // unset again and the delay crossfade complete. The sample rate stays.
  void reset() noexcept;

  // One frame. A sample that is not a normal number (NaN, infinite, subnormal) is read as 0,
  // in the main frame and in the reference alike, so one bad sample neither silences a whole
  // RMS window as NaN nor sits in the ring. An absent reference is stored as silence.
  // Returns the residual; one that is not a normal number comes back as 0.
  core::StereoFrame process_frame(core::StereoFrame main, std::optional<core::StereoFrame> reference,
                                  const NullSettings& settings) noexcept;

  // The stereo RMS of the residual published at the end of the last complete 100 ms window
  // (sqrt of the mean of left^2 and right^2); 0 until the first window completes.
  float rms() const noexcept { return rms_; }
  const Probes& probes() const noexcept { return probes_; }

  float sample_rate() const noexcept { return sample_rate_; }
  // The per-frame step of the engine's ramps, 1 / (0.005 * rate) (not rounded to whole
  // frames, unlike the dry line's).
  float ramp_step() const noexcept { return ramp_step_; }
  // Frames per RMS window: floor(0.1 * rate), at least 1.
  std::uint64_t rms_window() const noexcept { return rms_window_; }
  // The delay the alignment taps are moving away from and towards (equal once settled).
  std::int32_t previous_delay() const noexcept { return previous_delay_; }
  std::int32_t current_delay() const noexcept { return current_delay_; }
  // 0 = the Reference path is delayed, 1 = the Main path is delayed, between while ramping.
  float path_selector() const noexcept { return selector_; }

 private:
  struct RingFrame {
    float main_left = 0.0f;
    float main_right = 0.0f;
    float reference_left = 0.0f;
    float reference_right = 0.0f;
  };

  const RingFrame& tap(std::int32_t delay) const noexcept {
    std::size_t read = write_ + kRingFrames - static_cast<std::size_t>(delay);
    if (read >= kRingFrames) read -= kRingFrames;
    return ring_[read];
  }
  float reference_gain(float db) noexcept;

  std::vector<RingFrame> ring_;  // kRingFrames frames, sized at construction
  std::size_t write_ = 0;
  std::int32_t previous_delay_ = 0;
  std::int32_t current_delay_ = 0;
  float crossfade_ = 1.0f;  // 1 = the delay crossfade is complete
  float selector_ = 0.0f;
  bool selector_set_ = false;

  double rms_sum_ = 0.0;
  std::uint64_t rms_count_ = 0;
  float rms_ = 0.0f;
  Probes probes_{};

  float sample_rate_;
  float ramp_step_;
  std::uint64_t rms_window_;

  // The last reference gain converted, so a steady gain costs no power function.
  float gain_db_ = 0.0f;
  float gain_linear_ = 1.0f;
};

}  // namespace brimholt::null
