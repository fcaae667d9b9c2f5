// The stereo history plot: the last 2048 frames of a `HistoryMonitor` in two lanes (left,
// right), each with the aligned dry input, the audible output and their signed difference on
// one common amplitude scale, with a legend above and a caption below. [gui thread] Copies the
// newest frames of the monitor without locks while the audio thread keeps pushing; only when
// the writer overtakes the copy three times in a row are the slots taken as found.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "brimholt_core/src/monitor/history_monitor.h"
#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::core {

// The monitor's newest 2048 frames copied oldest first: frame k holds {dry L, dry R,
// output L, output R} of slot (index + k) mod 2048.
struct HistorySnapshot {
  std::vector<std::array<float, 4>> frames;
};

HistorySnapshot history_snapshot(const HistoryMonitor& monitor);

// The common amplitude scale: the largest finite magnitude among all samples, at least 1.
float history_scale(const HistorySnapshot& snapshot);

enum class HistoryTrace { Dry = 0, Output = 1, Difference = 2 };

// Replaces `points` with the trace's 2048 points in `lane` for channel 0 (left) or 1 (right):
// x runs across the lane, y = centre - height * (v / scale) * 0.43, positive values upwards;
// a non-finite value plots on the centre line.
void history_points(const HistorySnapshot& snapshot, HistoryTrace trace, int channel, gui::Rect lane, float scale,
                    std::vector<gui::Vec2>& points);

// The plot: legend row, a 160-point plot well of the full available width with both lanes,
// and the caption.
void history_plot(gui::Ui& ui, const HistoryMonitor& monitor);

}  // namespace brimholt::core
