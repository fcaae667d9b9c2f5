// The tuner's monophonic pitch: a YIN-style estimate (cumulative-mean-normalised difference
// function, first dip under 0.15, octave check, parabolic refinement on the raw differences) on a low-passed copy
// decimated to 12-24 kHz, limited to 50..1200 Hz; silence, almost nothing below the
// decimated band, unvoiced input and anything outside the range give no result rather than a
// guess. And the note, octave and cents of a frequency against a concert A. [gui thread]
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brimholt::analysis {

struct PitchReading {
  float frequency = 0.0f;   // Hz, 50..1200
  float confidence = 0.0f;  // 1 - d' at the chosen lag: above 0.85
};

class PitchEstimator {
 public:
  static constexpr std::size_t kTaps = 63;

  PitchEstimator();

  // One estimate over the whole of `samples` at `sample_rate`; the buffers are reused and
  // the decimation filter is designed again only when the decimation factor changes.
  std::optional<PitchReading> estimate(std::span<const float> samples, float sample_rate);

  std::size_t step() const { return step_; }
  const std::array<float, kTaps>& taps() const { return taps_; }

 private:
  std::vector<float> decimated_;
  std::vector<float> difference_;      // d'(tau), the cumulative-mean-normalised difference
  std::vector<float> raw_difference_;  // D(tau), for the sub-sample refinement
  std::size_t step_ = 0;
  std::array<float, kTaps> taps_{};
};

// The decimation and lag range at a sample rate: step = floor(rate / 12000) (at least 1),
// the decimated rate, the lags of 50 Hz (max) and 1200 Hz (min, at least 2).
struct PitchPlan {
  std::size_t step;
  float decimated_rate;
  std::size_t max_lag;
  std::size_t min_lag;
};
PitchPlan pitch_plan(float sample_rate);

struct NoteReading {
  std::int32_t note;  // MIDI number, 69 = the reference
  std::string name;   // "A4", "C#3", "B-2"
  float cents;        // -50..+50
};
// The tuner's in-tune rule: strictly within 5 cents.
inline bool in_tune(float cents) { return cents < 5.0f && cents > -5.0f; }

// The nearest equal-tempered note to `frequency` against `reference_hz` (note 69).
NoteReading note_of(float frequency, float reference_hz);

}  // namespace brimholt::analysis
