// The frame's pitch snapshot and detected scale.
#include "brim_tune/src/editor/pitch_snapshot.h"

namespace brimholt::tune {
namespace {

std::optional<float> present_pitch(float value, bool engaged) {
  if (engaged && value > 0.0f) return value;
  return std::nullopt;
}

}  // namespace

PitchSnapshot pitch_snapshot(const PitchReading& r) {
  PitchSnapshot s;
  s.input_hz = present_pitch(r.input_hz, r.engaged);
  s.target_note = present_pitch(r.target_note, r.engaged);
  s.predicted_hz = present_pitch(r.predicted_hz, r.engaged);
  s.latency_samples = r.latency_samples;
  s.latency_ms = r.latency_ms;
  s.analysis_ms = r.analysis_ms;
  s.periodicity = r.periodicity;
  s.engaged = r.engaged;
  s.tracker_left = r.tracker_left;
  return s;
}

std::optional<DetectedScale> detected_scale(std::uint32_t cell, bool scale_detect) {
  if (!scale_detect || cell == kNoScaleResult || cell > 0x000BFFFFu) return std::nullopt;
  const std::uint32_t scale = cell & 0xFFFFu;
  if (scale > 2) return std::nullopt;
  return DetectedScale{static_cast<int>(cell >> 16), static_cast<int>(scale)};
}

}  // namespace brimholt::tune
