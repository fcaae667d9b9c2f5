// The gate's per-sample gain computer: a stereo-linked peak detector (fed by the main input
// or by the sidechain), a hold timer, a downward-expansion law bounded by a maximum
// attenuation, and a one-pole gain smoother with separate opening and closing times. One
// gain serves both channels.
// [audio thread] process, reset and initialize: noexcept, no allocation, no locks. The
// processor is a plain value owned by the plug-in; nothing else reads it.
#pragma once

#include <array>
#include <bit>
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
  static constexpr float kLevelFloor = 1e-12f;    // -240 dBFS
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
    const float level = max_ignoring_nan(std::fabs(a), std::fabs(b));
    const float floored = max_ignoring_nan(level, kLevelFloor);  // NaN counts as the floor

    // Gain target: open at or above the threshold (re-arming the hold), open while the hold
    // runs, else the expansion law bounded by the range. Levels clearly above or below the
    // threshold, or deep enough for the range to bound the law, are told apart without the
    // logarithm (the bounds lie well beyond its rounding, so the outcome is the same).
    float target = 1.0f;
    const bool bounded = bounds_for(settings);
    const bool above = bounded && floored > bounds_.open;
    const bool below = bounded && floored < bounds_.closed;
    if (above || below) {
      // Written as selects: on a noisy detector these outcomes change from sample to sample.
      const bool held = below && hold_remaining_ > 0;
      const std::uint64_t rearmed = hold_samples_cached(settings.hold_ms);
      hold_remaining_ = above ? rearmed : hold_remaining_ - (held ? 1u : 0u);
      const bool expanding = below && !held;
      if (expanding && !(floored < bounds_.deep)) {
        target = expansion_target(20.0f * std::log10(floored), settings);
      } else {
        target = expanding ? bounds_.deep_target : 1.0f;
      }
    } else {
      const float level_db = 20.0f * std::log10(floored);
      if (level_db >= settings.threshold_db) {
        hold_remaining_ = hold_samples_cached(settings.hold_ms);
      } else if (hold_remaining_ > 0) {
        --hold_remaining_;
      } else {
        target = expansion_target(level_db, settings);
      }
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

  // std::fmax, inline: the larger of two values, ignoring one that is NaN.
  static float max_ignoring_nan(float a, float b) noexcept { return b > a || std::isnan(a) ? b : a; }

  // The one-pole decay factor per sample of a time constant in ms at a rate; times below
  // 0.1 ms (and NaN) act as 0.1 ms.
  static float coefficient(float time_ms, float sample_rate_hz) noexcept {
    return std::exp(-1.0f / (max_ignoring_nan(time_ms, kShortestTimeMs) * 0.001f * sample_rate_hz));
  }

  // Samples of hold for a time at the current rate: rounded half away from zero; negative
  // and NaN give 0, too large gives the largest count.
  std::uint64_t hold_samples(float hold_ms) const noexcept {
    return core::saturating_cast<std::uint64_t>(std::round(hold_ms * sample_rate_ * 0.001f));
  }

  // The expansion law below the threshold: (level - threshold) x (ratio - 1) dB, no deeper
  // than the range (a NaN product gives the range), as a linear gain.
  static float expansion_target(float level_db, const GateSettings& s) noexcept {
    const float x = (level_db - s.threshold_db) * (s.ratio - 1.0f);
    return std::pow(10.0f, max_ignoring_nan(x, -s.range_db) / 20.0f);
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
  // Linear detector levels that decide the gain target without the logarithm for one set of
  // threshold, ratio and range: above `open` the level is at or above the threshold, below
  // `closed` under it, and below `deep` the law reaches the range, whose gain is
  // `deep_target`. Each bound lies 1 % (0.086 dB) beyond the exact one. NaN bounds (a NaN
  // or infinite setting, or a ratio of 1 for `deep`) never decide.
  struct LevelBounds {
    std::uint32_t threshold_bits = 0xffffffffu, ratio_bits = 0xffffffffu, range_bits = 0xffffffffu;
    bool ready = false;
    float open = 0.0f, closed = 0.0f, deep = 0.0f, deep_target = 1.0f;
  };

  // Whether the bounds serve these settings. New settings take the exact path on their first
  // sample (while a parameter glides they change every sample); the bounds are made on the
  // second sample with the same settings.
  bool bounds_for(const GateSettings& s) noexcept {
    const auto t = std::bit_cast<std::uint32_t>(s.threshold_db);
    const auto q = std::bit_cast<std::uint32_t>(s.ratio);
    const auto r = std::bit_cast<std::uint32_t>(s.range_db);
    if (t != bounds_.threshold_bits || q != bounds_.ratio_bits || r != bounds_.range_bits) {
      bounds_.threshold_bits = t;
      bounds_.ratio_bits = q;
      bounds_.range_bits = r;
      bounds_.ready = false;
      return false;
    }
    if (!bounds_.ready) make_bounds(s);
    return true;
  }
  void make_bounds(const GateSettings& s) noexcept;

  std::uint64_t hold_samples_cached(float hold_ms) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(hold_ms);
    if (bits != cached_hold_bits_ || !hold_cached_) {
      cached_hold_bits_ = bits;
      cached_hold_samples_ = hold_samples(hold_ms);
      hold_cached_ = true;
    }
    return cached_hold_samples_;
  }

  LevelBounds bounds_;
  std::uint32_t cached_hold_bits_ = 0;
  bool hold_cached_ = false;
  std::uint64_t cached_hold_samples_ = 0;
  std::uint64_t hold_remaining_ = 0;
  LaneValues lanes_{};
  float sample_rate_ = kDefaultSampleRate;
  float gain_ = 1.0f;
  float cached_time_ms_ = std::numeric_limits<float>::quiet_NaN();
  float cached_coefficient_ = 0.0f;
};

}  // namespace brimholt::gate
