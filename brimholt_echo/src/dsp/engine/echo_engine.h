// The echo's signal engine: a stereo delay of up to 2 s whose length comes from free
// milliseconds or a note division at the host's or a manual tempo, glides over 20 ms when
// the length changes, is modulated by a sine on the read position, and feeds back through
// a low cut, a high cut and a tanh drive, optionally crossed between the channels. New input
// enters only while the phrase clock admits it. Output: wet/dry mix with output gain, delta
// and bypass crossfades on the dry line.
// Construction: [main thread, not processing] (allocates the buffers). process_frame, reset,
// tail_samples: [audio thread], noexcept, no allocation, no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "brimholt_core/src/biquad/biquad_design.h"
#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_echo/src/dsp/engine/phrase_clock.h"

namespace brimholt::echo {

// The values of one sample, as the plug-in reads them.
struct EchoControls {
  bool beat_valid = false;
  double beat_position = 0.0;
  bool host_tempo_valid = false;
  float host_tempo = 0.0f;
  float time_ms = 375.0f;
  float feedback = 0.35f;
  float mix = 0.25f;
  float drive = 0.0f;
  float low_cut_hz = 80.0f;
  float high_cut_hz = 8000.0f;
  float output_db = 0.0f;
  float manual_bpm = 120.0f;
  float modulation_rate_hz = 0.5f;
  float modulation_depth_ms = 0.0f;
  float delay_start = 0.0f;
  float phrase_beats = 4.0f;
  float phrase_origin_beats = 0.0f;
  float phrase_duration_ms = 2000.0f;
  std::uint32_t trigger_count = 0;
  bool sync = false;
  bool ping_pong = false;
  bool bypass = false;
  bool delta = false;
  bool manual_bpm_mode = false;
  bool phrase_clock_host = false;
  bool playing = false;
  std::uint8_t division = 2;  // index into kDivisionFactors
};

// Delay in ms = factor / tempo in BPM: 1/1, 1/2, 1/4, 1/8, 1/16, 1/8 dotted, 1/8 triplet.
inline constexpr float kDivisionFactors[7] = {240000.0f, 120000.0f, 60000.0f, 30000.0f, 15000.0f, 45000.0f, 20000.0f};

// The delay target of the controls at the given tempo, clamped to 1..2000 ms.
float delay_target_ms(const EchoControls& c, float tempo_bpm) noexcept;

// The modulation's sine, sin(phase) in double precision for a phase that advances by a
// fixed increment per call: while the increment holds the value follows by rotation (one
// complex multiply per call), set afresh from the phase with sin and cos every kRefresh calls,
// so it stays within a few units of 1e-14 of std::sin; a changed increment takes std::sin
// until it holds again. skip() marks a call that did not happen (the next one starts afresh).
class LfoSine {
 public:
  static constexpr std::uint32_t kRefresh = 1024;
  double next(double phase, double increment) noexcept;
  void skip() noexcept { left_ = 0; }

 private:
  double increment_ = -1.0;
  double sin_ = 0.0;
  double cos_ = 1.0;
  double step_sin_ = 0.0;
  double step_cos_ = 1.0;
  std::uint32_t left_ = 0;
};

class EchoEngine {
 public:
  static constexpr float kMaxDelayMs = 2000.0f;

  // sample_rate_hz is raised to 1000 (NaN too).
  explicit EchoEngine(float sample_rate_hz);

  // Zeroes the buffers and filter states and restarts glide, LFO, phrase counter and the tail
  // maxima; keeps the delay length, the remembered tempo and the last trigger seen.
  void reset() noexcept;

  core::StereoFrame process_frame(core::StereoFrame input, const EchoControls& c) noexcept;
  // The same as process_frame on each of `frames` frames with one controls record held for
  // all of them (the result is identical), with what the record fixes worked out once. A
  // missing input channel is silence. The host phrase clock, which needs a beat position per
  // frame, goes frame by frame.
  void process_block(const float* in_left, const float* in_right, float* out_left, float* out_right,
                     std::uint32_t frames, const EchoControls& c) noexcept;

  // The tail in samples after the block whose last sample had these controls.
  std::uint32_t tail_samples(const EchoControls& c) const noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  std::uint64_t capacity() const noexcept { return capacity_; }
  float tempo_bpm() const noexcept { return tempo_bpm_; }
  float delay_current_ms() const noexcept { return delay_current_ms_; }
  bool phrase_valid() const noexcept { return phrase_valid_; }
  float phrase_phase() const noexcept { return phrase_phase_; }
  std::uint64_t phrase_counter() const noexcept { return phrase_counter_; }
  // Whether the last frame let input into the delay.
  bool admitted() const noexcept { return admitted_; }
  // Every sample in the delay buffers is a finite number (for tests).
  bool buffers_finite() const noexcept;

 private:
  PhrasePhase advance_phrase(const EchoControls& c) noexcept;
  // The feedback paths of `frames` reads, both channels side by side: each read flushed, through
  // its low cut and high cut (transposed direct form II, every state flushed), the drive
  // tanh(y (1 + 4 drive)) / (1 + 4 drive) when drive is above 1e-6, then times the feedback,
  // flushed.
  void feedback_stage(const core::StereoFrame* reads, core::StereoFrame* fed, std::uint32_t frames, float drive,
                      float fb) noexcept;
  // write and output for `frames` (at most 64) frames whose reads, feedback and gates are
  // known, four frames at a time.
  void write_output_stage(const float* in_left, const float* in_right, const core::StereoFrame* reads,
                          const core::StereoFrame* fed, const float* gates, std::uint32_t frames, float m, float gain,
                          const EchoControls& c, float* out_left, float* out_right) noexcept;
  // The steps of a frame, in the order process_frame takes them.
  void remember_tempo(const EchoControls& c) noexcept;
  void retarget(float delay_target) noexcept;
  float glide() noexcept;
  double lfo_increment(float rate_hz) const noexcept;
  float modulation(float depth, double increment) noexcept;
  void note_maxima(float delay, float depth, float fb) noexcept;
  // The read `ahead` frames after the write position (the frames of a stage whose writes are
  // still to come), and the whole delay in samples it reads first.
  float read_position(float delay_ms) const noexcept;
  std::uint64_t read_delay(float delay_ms) const noexcept;
  core::StereoFrame read(float delay_ms, std::uint64_t ahead = 0) const noexcept;
  void design_filters(float low_cut_hz, float high_cut_hz) noexcept;
  void take_trigger(std::uint32_t trigger_count) noexcept;
  void write(core::StereoFrame input, float gate, core::StereoFrame feedback, bool ping_pong) noexcept;
  float output_gain(float output_db) noexcept;
  core::StereoFrame output(core::StereoFrame input, core::StereoFrame wet_read, float m, float gain, bool bypass,
                           bool delta) noexcept;
  // The manual clock: its length for a duration, the phase of a position, and the first
  // position from which the controls' Delay Start admits (the length when none does).
  void refresh_phrase_length(float phrase_duration_ms) noexcept;
  float manual_phase(std::uint64_t pos) const noexcept;
  std::uint64_t manual_gate_start(const EchoControls& c) noexcept;

  std::vector<float> left_;
  std::vector<float> right_;
  core::DelayLine dry_;
  bool phrase_valid_ = false;
  float phrase_phase_ = 0.0f;
  core::BiquadCoefficients low_cut_left_{}, low_cut_right_{}, high_cut_left_{}, high_cut_right_{};
  std::uint64_t capacity_ = 0;
  std::uint64_t write_pos_ = 0;
  std::uint64_t glide_len_ = 1;
  std::uint64_t glide_remaining_ = 0;
  double lfo_phase_ = 0.0;
  LfoSine lfo_sine_;
  std::uint64_t phrase_counter_ = 0;
  float sample_rate_ = 1000.0f;
  float delay_current_ms_ = 375.0f;
  float delay_target_ms_ = 375.0f;
  float glide_step_ms_ = 0.0f;
  float tempo_bpm_ = 120.0f;
  std::uint32_t last_trigger_ = 0;
  float max_delay_ms_ = 1.0f;
  float max_feedback_ = 0.0f;
  bool glide_started_ = false;
  // The manual phrase: its length for the duration last seen, and the counter modulo it.
  float phrase_ms_ = -1.0f;
  std::uint64_t phrase_length_ = 1;
  std::uint64_t phrase_pos_ = 0;
  // The cut-offs of the last design, so a steady tone control costs one comparison.
  float designed_low_cut_ = -1.0f;
  float designed_high_cut_ = -1.0f;
  bool admitted_ = true;
  // The last output gain converted, so a steady gain costs no power function.
  float output_db_ = 0.0f;
  float output_gain_ = 1.0f;
};

}  // namespace brimholt::echo
