// The gate's per-sample gain computer: a stereo-linked peak detector (fed by the main input
// or by the sidechain), a hold timer, a downward-expansion law bounded by a maximum
// attenuation, and a one-pole gain smoother with separate opening and closing times. One
// gain serves both channels.
// [audio thread] process, reset and initialize: noexcept, no allocation, no locks. The
// processor is a plain value owned by the plug-in; nothing else reads it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::gate {

// The auxiliary input's samples for one frame; present is false where the host gave none.
struct GateSidechain {
  bool present = false;
  float left = 0.0f;
  float right = 0.0f;
};

// One sample's smoothed parameter values.
struct GateSettings {
  float threshold_db = -40.0f;  // dBFS [-80, 0]
  float range_db = 60.0f;       // maximum attenuation, dB [0, 100]
  float ratio = 4.0f;           // [1, 20]: dB of attenuation per dB under the threshold, plus one
  float attack_ms = 1.0f;       // opening time [0.1, 100]
  float hold_ms = 40.0f;        // [0, 500]
  float release_ms = 100.0f;    // closing time [1, 2000]
  float output_db = 0.0f;       // [-24, 12]; applied by the plug-in, not here
  bool external = false;        // detect from the sidechain when it is present
};

struct GateOutput {
  float left = 0.0f;
  float right = 0.0f;
};

class GateProcessor {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;
  static constexpr float kLevelFloor = 1e-12f;   // -240 dBFS
  static constexpr float kShortestTimeMs = 0.1f;  // shorter attack or release times act as this
  static constexpr std::size_t kLaneCount = 6;

  // The detector lanes the processor leaves after each sample.
  enum Lane : std::size_t {
    kLaneInputLeft = 0,
    kLaneOutputLeft = 1,  // the plug-in overwrites it with the delivered sample
    kLaneDetectorPeak = 2,
    kLaneGain = 3,
  };
  using LaneValues = std::array<float, kLaneCount>;

  explicit GateProcessor(float sample_rate_hz = kDefaultSampleRate) noexcept { initialize(sample_rate_hz); }

  // The initial state for a rate: open, no hold, no cached coefficient.
  void initialize(float sample_rate_hz) noexcept;
  // Open, no hold, lanes zeroed. The rate and the coefficient cache are kept.
  void reset() noexcept;

  // One frame: updates the detector, hold, gain and lanes and returns the input times the
  // new gain. The sidechain is never heard.
  GateOutput process(float x_left, float x_right, const GateSidechain& sidechain,
                     const GateSettings& settings) noexcept {
    // Detector source and linked peak; a NaN magnitude gives way to the other one.
    const bool external = settings.external && sidechain.present;
    const float a = external ? sidechain.left : x_left;
    const float b = external ? sidechain.right : x_right;
    const float level = std::fmax(std::fabs(a), std::fabs(b));
    const float level_db = 20.0f * std::log10(std::fmax(level, kLevelFloor));

    // Gain target: open at or above the threshold (re-arming the hold), open while the hold
    // runs, else the expansion law bounded by the range.
    float target = 1.0f;
    if (level_db >= settings.threshold_db) {
      hold_remaining_ = hold_samples(settings.hold_ms);
    } else if (hold_remaining_ > 0) {
      --hold_remaining_;
    } else {
      const float x = (level_db - settings.threshold_db) * (settings.ratio - 1.0f);
      target = std::pow(10.0f, std::fmax(x, -settings.range_db) / 20.0f);
    }

    // Opening uses the attack time, closing (and a tie) the release time. The exponential
    // runs only when the time in use changes; NaN never equals the cache.
    const float t = target > gain_ ? settings.attack_ms : settings.release_ms;
    if (!(t == cached_time_ms_)) {
      cached_time_ms_ = t;
      cached_coefficient_ = coefficient(t, sample_rate_);
    }
    gain_ = (gain_ - target) * cached_coefficient_ + target;

    const GateOutput out{x_left * gain_, x_right * gain_};
    lanes_ = {x_left, out.left, level, gain_, 0.0f, 0.0f};
    return out;
  }

  // The one-pole decay factor per sample of a time constant in ms at a rate; times below
  // 0.1 ms (and NaN) act as 0.1 ms.
  static float coefficient(float time_ms, float sample_rate_hz) noexcept {
    return std::exp(-1.0f / (std::fmax(time_ms, kShortestTimeMs) * 0.001f * sample_rate_hz));
  }

  // Samples of hold for a time at the current rate: rounded half away from zero; negative
  // and NaN give 0, too large gives the largest count.
  std::uint64_t hold_samples(float hold_ms) const noexcept {
    return core::saturating_cast<std::uint64_t>(std::round(hold_ms * sample_rate_ * 0.001f));
  }

  // The delivered output sample replaces the processor's own in the output lane.
  void set_delivered_output(float y_left) noexcept { lanes_[kLaneOutputLeft] = y_left; }

  const LaneValues& lane_values() const noexcept { return lanes_; }
  float gain() const noexcept { return gain_; }
  std::uint64_t hold_remaining() const noexcept { return hold_remaining_; }
  float sample_rate() const noexcept { return sample_rate_; }
  float cached_time_ms() const noexcept { return cached_time_ms_; }
  float cached_coefficient() const noexcept { return cached_coefficient_; }

 private:
  std::uint64_t hold_remaining_ = 0;
  LaneValues lanes_{};
  float sample_rate_ = kDefaultSampleRate;
  float gain_ = 1.0f;
  float cached_time_ms_ = std::numeric_limits<float>::quiet_NaN();
  float cached_coefficient_ = 0.0f;
};

}  // namespace brimholt::gate
