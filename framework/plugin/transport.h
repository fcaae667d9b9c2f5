// Host transport as the host supplied it; the framework fills in nothing.
// [audio thread] Valid for one process call.
#pragma once

#include <cstdint>
#include <optional>

namespace brimholt::plugin {

struct Transport {
  // Sample rate the positions in samples refer to.
  float sample_rate = 44100.0f;
  bool playing = false;
  bool recording = false;
  std::optional<double> tempo;  // beats per minute
  std::optional<std::int32_t> time_sig_numerator;
  std::optional<std::int32_t> time_sig_denominator;
  std::optional<std::int64_t> pos_samples;
  std::optional<double> pos_seconds;
  std::optional<double> pos_beats;  // quarter notes
  std::optional<double> bar_start_beats;
  std::optional<std::int32_t> bar_number;
  // Loop range, each form optional (start, end).
  std::optional<std::int64_t> loop_start_samples, loop_end_samples;
  std::optional<double> loop_start_seconds, loop_end_seconds;
  std::optional<double> loop_start_beats, loop_end_beats;

  // The transport of a sub-block starting `offset` samples later: positions the host gave
  // are advanced by that many samples (beats only when a tempo is known).
  Transport advanced(std::uint32_t offset) const;

  // The position in beats while playing: the host's beats, else tempo x seconds / 60, else
  // tempo x (samples / sample_rate) / 60; nothing when stopped or when the host gives too
  // little. The value is not checked: a host may hand over one that is not finite.
  std::optional<double> beat_position() const noexcept;
};

}  // namespace brimholt::plugin
