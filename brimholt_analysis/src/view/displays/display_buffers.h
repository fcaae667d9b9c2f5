// The per-frame scratch of the measurement displays, owned by the view and sized when it is
// made, so that drawing a frame does not allocate: the points of a trace, the waterfall's
// cell levels and the one mesh its cells are painted as. [gui thread]
#pragma once

#include <cstddef>
#include <vector>

#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {

struct DisplayBuffers {
  static constexpr std::size_t kTracePoints = 10000;  // the stereo field's most; a lane's 2 per px
  static constexpr std::size_t kWaterfallRows = 360;
  static constexpr std::size_t kWaterfallBands = 96;
  static constexpr std::size_t kWaterfallCells = kWaterfallRows * kWaterfallBands;

  // Traces for every kind; the waterfall's cells and mesh only when `waterfall` is set.
  explicit DisplayBuffers(bool waterfall = false) {
    points.reserve(kTracePoints);
    if (waterfall) {
      cells.reserve(kWaterfallCells);
      mesh.reserve(kWaterfallCells * 4, kWaterfallCells * 6);
    }
  }

  std::vector<gui::Vec2> points;
  std::vector<float> cells;  // row-major band powers of the drawn rows (linear)
  gui::Mesh mesh;
};

}  // namespace brimholt::analysis
