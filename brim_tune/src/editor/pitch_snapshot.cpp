// The frame's pitch snapshot and detected scale.
#include "brim_tune/src/editor/pitch_snapshot.h"

namespace brimholt::tune {
namespace {

// Copies the display record into plain values, then filters the pitches and the detected scale for
// the panels. A NaN fails `value > 0` just as 0 does, so a present pitch can go into a logarithm.
std::optional<float> present_pitch(float value, bool engaged) {
  if (engaged && value > 0.0f) return value;
  return std::nullopt;
}

}  // namespace

PitchSnapshot pitch_snapshot(const TuneDisplay& d) {
  constexpr auto kRelaxed = std::memory_order_relaxed;
  PitchSnapshot s;
  // Loaded once, so the same flag decides the three pitches below.
  s.engaged = d.engaged.load(kRelaxed);
  s.input_hz = present_pitch(d.input_hz.load(kRelaxed), s.engaged);
  s.target_note = present_pitch(d.target_note.load(kRelaxed), s.engaged);
  s.predicted_hz = present_pitch(d.predicted_hz.load(kRelaxed), s.engaged);
  s.latency_samples = d.latency_samples.load(kRelaxed);
  s.latency_ms = d.latency_ms.load(kRelaxed);
  s.analysis_ms = d.analysis_ms.load(kRelaxed);
  s.periodicity = d.periodicity.load(kRelaxed);
  s.tracker_left = d.tracker_left.load(kRelaxed);
  return s;
}

std::optional<DetectedScale> detected_scale(std::int32_t cell, bool scale_detect) {
  // A result still in the cell stays hidden while the analysis is off.
  if (!scale_detect) return std::nullopt;
  return ScaleResult::decode(cell);
}

}  // namespace brimholt::tune
