/*
 * Turns gain records into points for the gain lane and looks up the scale held by a guide drag;
 * neither function keeps state.
 */
#include "brimholt_bx4/src/shared/signal_history.h"

#include <algorithm>
#include <cmath>

#include "brimholt_core/src/extras/line_drag.h"

namespace brimholt::bx4 {

void signal_history_gain_points(std::span<const SignalHistoryRecord> records, gui::Rect rect, float divisor,
                                std::size_t first_index, std::vector<gui::Vec2>& out) {
  const float span_y = rect.height() - 2.0f;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const float g = records[i].gain;
    const float floored = g > 1e-10f ? g : 1e-10f;  // NaN floors too
    // Gain 0.5 gives about 6 dB; gain above 1 clamps to 0, and the floor's 200 dB clamps to 40,
    // the lane's bottom.
    const float reduction = std::clamp(-20.0f * std::log10(floored), 0.0f, 40.0f);
    const float x = rect.left() + static_cast<float>(first_index + i) / divisor * rect.width();
    out.push_back({x, rect.top() + 1.0f + reduction / 40.0f * span_y});
  }
}

float stored_value_or(const gui::GuiMemory& memory, gui::Id id, float fallback) {
  const auto state = core::read_line_drag_state(memory, id);
  return state ? state->mapping.b : fallback;
}

}  // namespace brimholt::bx4
