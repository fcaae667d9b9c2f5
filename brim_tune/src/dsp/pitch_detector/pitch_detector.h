// Monophonic pitch detector of the pitch corrector: both input channels are low-pass
// filtered and decimated to about 12 kHz; once per hop (about 10.7 ms) a YIN analysis
// (difference function, cumulative mean normalised difference, absolute threshold with
// hysteresis, sub-octave check, parabolic refinement) runs on the tracked channel. Jumps of
// more than seven semitones must be seen twice, one missed hop repeats the last estimate, and
// the tracked channel switches when the other one is clearly louder and at least as periodic.
// Construction: [main thread, not processing] (sizes every buffer). push, reset: [audio
// thread], noexcept, no allocation, no locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimholt::tune {

enum class VoiceState : std::uint8_t {
  None,      // no new estimate with this sample
  Unvoiced,  // no pitch found
  Voiced,
};

struct PitchEstimate {
  VoiceState state = VoiceState::Unvoiced;
  float hz = 0.0f;

  bool voiced() const noexcept { return state == VoiceState::Voiced; }
};

// The index of the smallest of values[first] .. values[last] (inclusive); the first on ties.
std::size_t argmin_in_range(const float* values, std::size_t first, std::size_t last) noexcept;

class PitchDetector {
 public:
  static constexpr std::size_t kTaps = 127;
  static constexpr float kThreshold = 0.15f;

  // sample_rate_hz below 8000 (or NaN) is taken as 8000.
  explicit PitchDetector(float sample_rate_hz);

  // One input frame (non-finite samples read as 0). Returns a state of None except at the
  // end of a hop, where it returns that hop's estimate.
  PitchEstimate push(float left, float right) noexcept;
  // Every buffer and counter back to zero, unvoiced, tracking the left channel.
  void reset() noexcept;

  // Sizes, in input samples unless said otherwise.
  std::uint64_t window() const noexcept { return window_; }
  std::uint64_t decimation() const noexcept { return decimation_; }
  std::uint64_t hop() const noexcept { return hop_; }
  std::uint64_t decimated_len() const noexcept { return decimated_len_; }  // M
  std::size_t shortest_lag() const noexcept { return tau_min_; }           // decimated samples
  std::size_t longest_lag() const noexcept { return tau_max_; }            // decimated samples
  float sample_rate() const noexcept { return sample_rate_; }

  // The confidence of the last accepted analysis (0..1), and whether the left channel is
  // the tracked one.
  float confidence() const noexcept { return confidence_; }
  bool track_left() const noexcept { return track_left_; }
  // A jump of more than seven semitones was seen and awaits its confirmation.
  bool jump_pending() const noexcept { return jump_pending_; }
  // For tests: off computes the difference function and the decimation filter with 128-bit
  // vectors only, which must give the same values as the 256-bit ones the processor may
  // offer. On by default where the processor has them.
  void use_wide_vectors(bool on) noexcept { wide_ = on && wide_available_; }

 private:
  struct Analysis {
    bool voiced = false;
    float hz = 0.0f;
  };

  PitchEstimate hop_analysis() noexcept;
  // Both channels' low-pass outputs for the 127 input samples from the given oldest ones.
  void fir_pair(const float* left, const float* right, float& yl, float& yr) const noexcept;
  // wide: with 256-bit vectors where the processor has them (the same values, bit for bit).
  static void difference(const float* frame, std::size_t h, std::size_t m, std::size_t tau_hi, float* out,
                         bool wide) noexcept;
  Analysis analyze(bool left) noexcept;

  std::vector<float> ring_left_;
  std::vector<float> ring_right_;
  std::vector<float> frame_;
  std::vector<float> cmnd_;
  bool voiced_ = false;  // state of the last estimate returned
  float hz_ = 0.0f;      // the last voiced frequency (kept while unvoiced)
  bool jump_pending_ = false;
  float jump_hz_ = 0.0f;
  std::uint64_t window_ = 0;
  std::uint64_t decimation_ = 1;
  std::uint64_t hop_ = 1;
  std::uint64_t decimated_len_ = 0;
  std::size_t half_ = 0;
  std::size_t tau_min_ = 2;
  std::size_t tau_max_ = 2;
  std::uint64_t fir_pos_ = 0;
  std::uint64_t until_decimation_ = 1;  // input samples until the next decimated one
  std::uint64_t write_pos_ = 0;
  std::uint64_t hop_count_ = 0;
  std::uint64_t samples_seen_ = 0;
  std::uint64_t switch_count_ = 0;  // saturating
  std::uint64_t miss_count_ = 0;
  std::uint64_t jump_count_ = 0;
  bool wide_available_ = false;  // the processor runs 256-bit vectors
  bool wide_ = false;
  float sample_rate_ = 8000.0f;
  float decimated_rate_ = 8000.0f;  // c
  // The taps oldest sample first, padded with a zero tap to a whole number of vectors.
  static constexpr std::size_t kPaddedTaps = 128;
  std::array<float, kPaddedTaps> taps_{};
  // The last 127 input samples per channel, each stored twice (at p and p + 127) so that
  // the newest 127 always lie in one run [fir_pos + 1, fir_pos + 127].
  std::array<float, 2 * kPaddedTaps> history_left_{};
  std::array<float, 2 * kPaddedTaps> history_right_{};
  float energy_left_ = 0.0f;
  float energy_right_ = 0.0f;
  float confidence_ = 0.0f;
  bool track_left_ = true;
};

}  // namespace brimholt::tune
