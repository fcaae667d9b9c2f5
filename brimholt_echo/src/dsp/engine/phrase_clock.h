// The echo's phrase clock and Delay Start admission, and the per-sample beat position it
// reads from the host transport. Pure functions: the engine and the plug-in call them, the
// tests drive them with tables and no host.
// [any thread] No allocation, no locks; real-time safe.
#pragma once

#include <cstdint>
#include <optional>

namespace brimholt::echo {

// What the host transport tells about beats for one block, as the plug-in reads it.
struct BlockTransport {
  std::optional<double> tempo;  // as supplied, valid or not
  std::optional<double> position_beats;
  std::optional<double> position_seconds;
  std::optional<double> position_samples;
  std::optional<double> loop_start_beats, loop_end_beats;
  std::optional<double> loop_start_seconds, loop_end_seconds;
  std::optional<double> loop_start_samples, loop_end_samples;
  float sample_rate = 44100.0f;  // the rate positions in samples refer to
  bool playing = false;
};

// The beat grid of one block: the block-start position (none when missing or not finite),
// the usable loop and the beats per sample.
struct BeatGrid {
  std::optional<double> start;
  bool loop_usable = false;
  double loop_start = 0.0;
  double loop_end = 0.0;
  double beats_per_sample = 0.0;
  bool playing = false;
};

struct BeatPosition {
  bool valid = false;
  double beats = 0.0;
};

// A host tempo counts when present, finite and above 1 BPM.
bool tempo_valid(const std::optional<double>& tempo) noexcept;

// The block's grid; remembered_tempo (the engine's) sets the pace when the host gives none.
BeatGrid beat_grid(const BlockTransport& transport, float remembered_tempo) noexcept;

// The position of sample i of the block: moving and wrapped at the loop end while playing,
// held at the block start while stopped.
BeatPosition beat_at(const BeatGrid& grid, std::uint32_t i) noexcept;

// The phrase position of one sample.
struct PhraseInputs {
  bool host_clock = false;
  bool beat_valid = false;
  double beat_position = 0.0;
  bool playing = false;
  float phrase_beats = 4.0f;
  float phrase_origin_beats = 0.0f;
  float phrase_duration_ms = 2000.0f;
  std::uint64_t counter = 0;  // samples since the manual clock last restarted
  float sample_rate = 44100.0f;
};

struct PhrasePhase {
  bool valid = false;
  float phase = 0.0f;  // 0..1, meaningful only when valid
};

PhrasePhase phrase_phase(const PhraseInputs& in) noexcept;

// The manual phrase in samples: the duration clamped to 10..60000 ms at the rate, rounded,
// at least 1.
std::uint64_t manual_phrase_length(float phrase_duration_ms, float sample_rate) noexcept;

// Whether new input may enter the delay: always at Delay Start 0, never at 1, otherwise
// from the Delay Start position of a valid phrase until its end.
bool phrase_admits(float delay_start, PhrasePhase phase) noexcept;

}  // namespace brimholt::echo
