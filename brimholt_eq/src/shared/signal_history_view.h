// The shared pieces of the signal history view: mapping one trace (input, output or their
// difference, of one channel) of a slice of history records to plot points, and the legend
// of the three traces. Every product with a history view of the five-float record {input L,
// input R, output L, output R, gain} uses them on its own ring's records. Part of the
// equaliser's library that other products link (it depends only on the GUI layer).
// [gui thread] for the legend; the point mapping is a pure function ([any thread]).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brimholt_core/src/design/palette.h"
#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::eq {

// The record layout the view reads (the gain is not drawn). A product's own record type
// works too when it has these four sample members.
struct SignalHistoryRecord {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;
  float output_right = 0.0f;
  float gain = 1.0f;
};

enum class HistorySource : std::uint8_t { Input = 0, Output = 1, Difference = 2 };  // difference = output - input
enum class HistoryChannel : std::uint8_t { Left = 0, Right = 1 };

inline constexpr gui::Color32 kHistoryInputColor = core::palette::kSignal;
inline constexpr gui::Color32 kHistoryDifferenceColor = core::palette::kAlert;

// The value one record shows: input, output or output - input of the channel; a non-finite
// value shows as 0.
template <class Record>
float signal_history_value(const Record& r, HistorySource source, HistoryChannel channel) {
  const bool left = channel == HistoryChannel::Left;
  const float input = left ? r.input_left : r.input_right;
  const float output = left ? r.output_left : r.output_right;
  const float v = source == HistorySource::Input ? input : source == HistorySource::Output ? output : output - input;
  return std::isfinite(v) ? v : 0.0f;
}

// The point of a value v (already non-finite-free) at position k of the trace:
//   x = left + (right - left) * k / denominator
//   y = (top + bottom) / 2 - (v / scale) * (bottom - top) / 2
// so +-scale reaches the rect's top and bottom edges and positive values go up.
inline gui::Vec2 signal_history_point(float v, float k, gui::Rect rect, float scale, float denominator) {
  const float x = rect.left() + (rect.right() - rect.left()) * k / denominator;
  const float y = (rect.top() + rect.bottom()) / 2.0f - (v / scale) * (rect.bottom() - rect.top()) / 2.0f;
  return {x, y};
}

// Appends one point per record to `out`, in record order. The records are a slice whose
// first record sits at position `first_index` of the trace (0 for a whole snapshot), so
// record j lands at position first_index + j. The caller picks the denominator (the last
// position, n - 1 for a whole snapshot, at least 1) and a scale above 0.
template <class Record>
void signal_history_points(std::span<const Record> records, HistorySource source, HistoryChannel channel,
                           gui::Rect rect, float scale, std::size_t first_index, float denominator,
                           std::vector<gui::Vec2>& out) {
  for (std::size_t j = 0; j < records.size(); ++j) {
    const float v = signal_history_value(records[j], source, channel);
    out.push_back(signal_history_point(v, static_cast<float>(first_index + j), rect, scale, denominator));
  }
}

// Three labels in the UI's current layout (callers put them in a row): "Input · aligned dry"
// in the input colour, "Audible output" in `output_color`, "Difference · output − dry" in the
// difference colour.
void signal_history_legend(gui::Ui& ui, gui::Color32 output_color);

}  // namespace brimholt::eq
