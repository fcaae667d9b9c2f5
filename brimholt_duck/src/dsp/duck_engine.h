// The duck's per-sample engine: decides when a volume cycle starts (the host's beat grid, a
// rising edge of a peak detector on the main or the auxiliary input, or a MIDI Note On),
// moves the position within the cycle at a tempo-synced rate, evaluates the five-node volume
// curve there and scales the stereo input by the resulting gain. It also keeps the detector
// envelope and the six lane values the editor draws.
// [audio thread] process and reset: noexcept, constant time, no allocation, no locks. The
// engine is a plain value owned by the plug-in; nothing else reads it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_effects/src/lib/node_envelope.h"

namespace brimholt::duck {

// What starts a cycle.
enum DuckMode : std::int32_t {
  kModeTempo = 0,      // every cycle of the host's beat grid
  kModeSidechain = 1,  // a rising edge of the detector envelope through the threshold
  kModeMidi = 2,       // a Note On
};

// Beats of the host tempo per cycle, indexed by the division clamped to 0..6: whole, half,
// quarter, eighth, sixteenth, dotted eighth, eighth triplet.
inline constexpr std::array<double, 7> kBeatsPerCycle = {4.0, 2.0, 1.0, 0.5, 0.25, 0.75, 1.0 / 3.0};

inline double beats_per_cycle(std::int32_t division) noexcept {
  return kBeatsPerCycle[static_cast<std::size_t>(std::clamp(division, 0, 6))];
}

// The auxiliary input's samples for one frame; present is false where the host gave none.
struct DuckAux {
  bool present = false;
  float left = 0.0f;
  float right = 0.0f;
};

// One sample's parameter values.
struct DuckSettings {
  float depth = 1.0f;                                           // [0, 1]: how far the curve pulls the gain down
  float mix = 1.0f;                                             // [0, 1]: ducked against unity, the same way as depth
  float threshold_db = -24.0f;                                  // dBFS [-72, 0]: the sidechain trigger level
  effects::NodeValues nodes = {0.0f, 0.1f, 0.65f, 1.0f, 1.0f};  // linear gains at the five nodes
  float output_db = 0.0f;                                       // [-24, 12]; applied by the plug-in, not here
  std::int32_t mode = kModeTempo;
  std::int32_t division = 2;  // quarter
  float time1 = 0.15f;        // interior node times, fractions of the cycle
  float time2 = 0.5f;
  float time3 = 0.85f;
  bool external = true;  // detect from the auxiliary input
};

class DuckEngine {
 public:
  static constexpr float kDefaultSampleRate = 48000.0f;
  static constexpr double kDefaultTempo = 120.0;
  static constexpr float kRearmFraction = 0.707f;  // re-arm about 3 dB under the threshold
  static constexpr std::size_t kLaneCount = 6;

  // The detector lanes the engine leaves after each sample.
  enum Lane : std::size_t {
    kLaneInputLeft = 0,
    kLaneDetectorLeft = 1,
    kLaneOutputLeft = 2,  // the plug-in overwrites it with the delivered sample
    kLaneGain = 3,
  };
  using LaneValues = std::array<float, kLaneCount>;

  explicit DuckEngine(float sample_rate_hz = kDefaultSampleRate) noexcept { prepare(sample_rate_hz); }

  // The initial state for a rate: idle and armed at phase 0, tempo 120, envelope 0, and the
  // detector's 100 ms decay for the rate.
  void prepare(float sample_rate_hz) noexcept;
  // Idle and armed at phase 0, tempo 120, envelope and lanes 0; the rate and decay stay.
  void reset() noexcept;

  // One frame. `host_tempo` is NaN when the host gave none; `position` (in beats) counts
  // only with `has_position`; `trigger` is set when a Note On fell on this sample.
  core::StereoFrame process(float x_left, float x_right, const DuckAux& aux, const DuckSettings& s, double host_tempo,
                            bool has_position, double position, bool trigger) noexcept {
    if (std::isfinite(host_tempo) && host_tempo > 0.0) tempo_ = host_tempo;
    const double beats = beats_per_cycle(s.division);

    // Detector: the auxiliary input (silence without one) or the main input; a NaN left
    // magnitude gives way to the right one, and a NaN peak never enters the envelope.
    float d_left = x_left;
    float d_right = x_right;
    if (s.external) {
      d_left = aux.present ? aux.left : 0.0f;
      d_right = aux.present ? aux.right : 0.0f;
    }
    const float a = std::fabs(d_left);
    const float b = std::fabs(d_right);
    const float peak = std::isnan(a) ? b : (b > a ? b : a);
    const float decayed = envelope_ * decay_;
    envelope_ = peak > decayed ? peak : decayed;  // a NaN peak loses
    if (envelope_ < 1e-30f) envelope_ = 0.0f;     // no subnormal tail

    float w = 1.0f;
    bool evaluated = true;
    if (s.mode != kModeTempo) {
      const float u = threshold_gain(s.threshold_db);
      if (envelope_ < kRearmFraction * u) armed_ = true;
      const bool fires = (s.mode == kModeSidechain && envelope_ >= u && armed_) || (s.mode == kModeMidi && trigger);
      if (fires) {
        phase_ = 0.0;
        running_ = true;
        armed_ = false;
      } else if (!running_) {
        evaluated = false;
      }
    } else {
      if (has_position) {
        double p = std::fmod(position / beats, 1.0);
        if (p < 0.0) p += 1.0;
        phase_ = p < 1.0 ? p : 0.0;  // a tiny negative fraction rounds up to 1: the next cycle's start
      }
      running_ = true;
    }
    if (evaluated) {
      const effects::NodeTimes times = effects::node_times(s.time1, s.time2, s.time3);
      w = effects::NodeEnvelope::value_at(s.nodes, times, static_cast<float>(phase_), false);
    }

    const float gain = 1.0f - (1.0f - w) * (s.depth * s.mix);
    lanes_ = {x_left, d_left, x_left * gain, gain, 0.0f, 0.0f};

    if (evaluated) {
      phase_ += tempo_ / (static_cast<double>(sample_rate_) * beats * 60.0);
      if (phase_ >= 1.0) {
        if (s.mode != kModeTempo) {
          phase_ = 1.0;
          running_ = false;
        } else {
          phase_ -= std::trunc(phase_);
        }
      }
    }
    return {x_left * gain, x_right * gain};
  }

  // The delivered output sample replaces the engine's own in the output lane.
  void set_delivered_output(float y_left) noexcept { lanes_[kLaneOutputLeft] = y_left; }

  const LaneValues& lane_values() const noexcept { return lanes_; }
  double phase() const noexcept { return phase_; }
  double tempo() const noexcept { return tempo_; }
  float sample_rate() const noexcept { return sample_rate_; }
  float envelope() const noexcept { return envelope_; }
  float decay() const noexcept { return decay_; }
  bool running() const noexcept { return running_; }
  bool armed() const noexcept { return armed_; }

 private:
  // 10^(dB / 20), computed again only when the (smoothed) threshold changes.
  float threshold_gain(float db) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(db);
    if (bits != threshold_bits_ || !threshold_cached_) {
      threshold_bits_ = bits;
      threshold_cached_ = true;
      threshold_gain_ = std::pow(10.0f, db / 20.0f);
    }
    return threshold_gain_;
  }

  double phase_ = 0.0;
  double tempo_ = kDefaultTempo;
  LaneValues lanes_{};
  float sample_rate_ = kDefaultSampleRate;
  float envelope_ = 0.0f;
  float decay_ = 1.0f;
  bool running_ = false;
  bool armed_ = true;
  bool threshold_cached_ = false;
  std::uint32_t threshold_bits_ = 0;
  float threshold_gain_ = 1.0f;
};

}  // namespace brimholt::duck
