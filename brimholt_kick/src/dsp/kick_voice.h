// The kick's one monophonic voice. Every trigger restarts it from phase 0: a sine body whose
// frequency follows a five-node pitch envelope (geometric between nodes) and whose level
// follows a five-node amplitude envelope (linear), both stretched over the note length; the
// three procedural clicks on top; an optional normalised tanh drive; a linear velocity gain;
// a 2 ms fade at the end of every note and a 2 ms crossfade from the previous output at a
// retrigger. Note 36 plays the pitches set on the nodes; other notes transpose them.
// [audio thread] render, reset: no allocation, no locks. prepare: [main thread].
#pragma once

#include <array>
#include <cstdint>

#include "brimholt_kick/src/dsp/kick_clicks.h"

namespace brimholt::kick {

// The note that plays the pitch envelope as drawn.
inline constexpr int kReferenceNote = 36;

// The current smoothed values of the 29 float parameters, in the parameter set's order.
struct KickVoiceParams {
  float length = 450.0f;                                           // ms
  float tune = 0.0f;                                               // semitones
  float drive = 0.0f;                                              // 0..1
  std::array<float, 5> pitch{150.0f, 90.0f, 60.0f, 48.0f, 45.0f};  // Hz
  std::array<float, 5> amp{0.0f, 1.0f, 0.8f, 0.3f, 0.0f};
  ClickSettings clicks[kClickCount] = {{0.15f, 0.0f, 0.0f}, {0.15f, 0.0f, 0.0f}, {0.15f, 0.0f, 0.0f}};
  float output = 0.0f;  // dB; not read by the voice
  std::array<float, 3> pitch_time{0.02f, 0.08f, 0.3f};
  std::array<float, 3> amp_time{0.02f, 0.08f, 0.3f};
};

// One sample's trigger: a note-on that starts a new note.
struct KickTrigger {
  bool trigger = false;
  std::uint8_t note = 0;
  float velocity = 0.0f;
};

struct StereoOut {
  float left = 0.0f;
  float right = 0.0f;
};

// The values the voice publishes per sample, in the order of the signal lanes.
enum Detector : int {
  kDetectorLeft = 0,      // output left
  kDetectorRight = 1,     // output right
  kDetectorEnvelope = 2,  // amplitude envelope times end fade (0 while idle)
  kDetectorPitch = 3,     // oscillator frequency / 2000 Hz (0 while idle)
  kDetectorPosition = 4,  // fraction of the length played, at most 1
  kDetectorUnused = 5,    // always 0
  kDetectorCount = 6,
};

class KickVoice {
 public:
  explicit KickVoice(float sample_rate = 48000.0f) noexcept { prepare(sample_rate); }

  // The initial state at this rate.
  void prepare(float sample_rate) noexcept;
  // Silence and the noise seed again; the rate and the last note's transposition stay.
  void reset() noexcept;
  // One stereo sample.
  StereoOut render(const KickVoiceParams& p, const KickTrigger& trigger) noexcept;

  const std::array<float, kDetectorCount>& detectors() const noexcept { return detectors_; }
  bool active() const noexcept { return active_; }
  std::uint32_t noise_state() const noexcept { return noise_state_; }
  std::uint64_t sample_count() const noexcept { return sample_count_; }
  float sample_rate() const noexcept { return sample_rate_; }
  float note_ratio() const noexcept { return note_ratio_; }
  float retrigger_fade() const noexcept { return retrigger_fade_; }

  // The length of a note in samples at this rate: round(length ms * 0.001 * rate), at least 1.
  static std::uint64_t length_samples(float length_ms, float sample_rate) noexcept;

 private:
  std::uint64_t sample_count_ = 0;
  StereoOut last_output_;
  StereoOut tail_;
  std::array<float, kDetectorCount> detectors_{};
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
  float velocity_ = 0.0f;
  float note_ratio_ = 1.0f;
  std::uint32_t noise_state_ = kNoiseSeed;
  float retrigger_fade_ = 0.0f;
  bool active_ = false;

  // Results worked out again only when their inputs change (the same inputs give the same
  // results): the clicks' terms, the body's tune ratio and the drive's normaliser.
  ClickTermCache click_terms_;
  std::uint32_t tune_bits_ = 0;
  float tune_ratio_ = 1.0f;
  std::uint32_t drive_bits_ = 0;
  float drive_k_ = 1.0f;
  float drive_norm_ = 1.0f;
  bool cached_ = false;
};

}  // namespace brimholt::kick
