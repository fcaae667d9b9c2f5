#include "framework/plugin/transport.h"

namespace brimholt::plugin {

Transport Transport::advanced(std::uint32_t offset) const {
  Transport t = *this;
  if (offset == 0) return t;
  if (t.pos_samples) *t.pos_samples += offset;
  const double seconds = static_cast<double>(offset) / static_cast<double>(sample_rate > 0.0f ? sample_rate : 1.0f);
  if (t.pos_seconds) *t.pos_seconds += seconds;
  if (t.pos_beats) {
    if (t.tempo) {
      *t.pos_beats += seconds * *t.tempo / 60.0;
    }
  }
  return t;
}

std::optional<double> Transport::beat_position() const noexcept {
  if (!playing) return std::nullopt;
  if (pos_beats) return *pos_beats;
  if (!tempo) return std::nullopt;
  if (pos_seconds) return *pos_seconds * *tempo / 60.0;
  if (pos_samples) return static_cast<double>(*pos_samples) / static_cast<double>(sample_rate) * *tempo / 60.0;
  return std::nullopt;
}

}  // namespace brimholt::plugin
