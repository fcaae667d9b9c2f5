// The stereo history plot.
#include "brimholt_core/src/design/history_plot.h"

#include <cmath>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"

namespace brimholt::core {

namespace {

// Draws the recent input and output audio as line traces, one lane per channel. history_plot takes
// one snapshot of the monitor per call and derives one scale from it, so the six traces it draws
// share the same frames and amplitude. For each lane and trace, history_points turns the snapshot
// into screen points through trace_value, and a painter clipped to the lane strokes them. The
// snapshot must come before the scale, and both before the lanes.
constexpr Color kDryColor = palette::kSignal;
constexpr Color kDifferenceColor = palette::kAlert;
constexpr Color kLaneLetter = palette::kMutedText;
// The vertical layout adds up to this height: inset 8, lane 66, gap 12, lane 66, inset 8 makes
// 160. Change these four constants together.
constexpr float kPlotHeight = 160.0f;
constexpr float kLaneInset = 8.0f;
constexpr float kLaneHeight = 66.0f;
constexpr float kLanePitch = 78.0f;  // lane height plus the gap between the lanes

// Relies on the snapshot's frame order, dry pair first and output pair second: channel 1 reads dry
// from index 1 and output from index 3. The channel must be 0 or 1, as nothing here checks it.
float trace_value(const std::array<float, 4>& frame, HistoryTrace trace, int channel) {
  const float dry = frame[static_cast<std::size_t>(channel)];
  const float out = frame[static_cast<std::size_t>(2 + channel)];
  switch (trace) {
    case HistoryTrace::Dry: return dry;
    case HistoryTrace::Output: return out;
    case HistoryTrace::Difference: return out - dry;
  }
  return 0.0f;
}

}  // namespace

HistorySnapshot history_snapshot(const HistoryMonitor& monitor) {
  HistorySnapshot s;
  s.frames.resize(HistoryMonitor::kFrames);
  std::vector<HistoryFrame> copy(HistoryMonitor::kFrames);
  // A consistent copy is used when the monitor can deliver one; the named fields are then laid out
  // in the array order trace_value indexes.
  if (monitor.read_latest(copy)) {
    for (std::size_t k = 0; k < copy.size(); ++k)
      s.frames[k] = {copy[k].dry_left, copy[k].dry_right, copy[k].output_left, copy[k].output_right};
    return s;
  }
  // The writer kept overtaking the copy (the GUI thread stalled): the slots as found.
  const std::uint64_t w = monitor.index();
  for (std::size_t k = 0; k < HistoryMonitor::kFrames; ++k) {
    // Starting at the write index puts the oldest slot first. With w = 2050, k = 0 reads slot 2
    // and k = 2047 wraps round to slot 1.
    const auto slot = static_cast<std::size_t>((w + k) & HistoryMonitor::kIndexMask);
    s.frames[k] = {monitor.dry_left(slot), monitor.dry_right(slot), monitor.output_left(slot),
                   monitor.output_right(slot)};
  }
  return s;
}

float history_scale(const HistorySnapshot& snapshot) {
  // The floor of 1 keeps quiet material from being magnified to full height and keeps the later
  // division by the scale away from zero.
  float scale = 1.0f;
  for (const auto& frame : snapshot.frames)
    for (const float v : frame)
      if (std::isfinite(v)) scale = std::fmax(scale, std::fabs(v));
  return scale;
}

void history_points(const HistorySnapshot& snapshot, HistoryTrace trace, int channel, gui::Rect lane, float scale,
                    std::vector<gui::Vec2>& points) {
  points.clear();
  const std::size_t n = snapshot.frames.size();
  points.reserve(n);
  const float centre = (lane.top() + lane.bottom()) * 0.5f;
  // Dividing by n - 1 puts the last point exactly on the lane's right edge; a single frame divides
  // by 1 instead of 0.
  const float last = n > 1 ? static_cast<float>(n - 1) : 1.0f;
  for (std::size_t k = 0; k < n; ++k) {
    float v = trace_value(snapshot.frames[k], trace, channel);
    // Tested after the trace is formed, because a difference of two infinities is NaN even though
    // neither input is.
    if (!std::isfinite(v)) v = 0.0f;
    const float x = lane.left() + lane.width() * static_cast<float>(k) / last;
    // Screen y grows downwards, hence the subtraction. In a 66-point lane a value equal to the
    // scale lands 28.38 points above the centre, leaving a margin below the half height of 33.
    const float y = centre - lane.height() * (v / scale) * 0.43f;
    points.push_back({x, y});
  }
}

void history_plot(gui::Ui& ui, const HistoryMonitor& monitor) {
  const Color accent = ui.visuals().selection.stroke.color;

  // 1. Legend.
  ui.horizontal([&](gui::Ui& row) {
    row.label(gui::RichText("\u25CF Aligned dry").color(kDryColor));
    row.label(gui::RichText("\u25CF Audible output").color(accent));
    row.label(gui::RichText("\u25CF Added / removed (output \u2212 dry)").color(kDifferenceColor));
  });

  // 2.-3. Snapshot and common scale.
  const HistorySnapshot snapshot = history_snapshot(monitor);
  const float scale = history_scale(snapshot);

  // 4. Plot well.
  const gui::Rect plot = ui.allocate_exact_size({ui.available_width(), kPlotHeight}, gui::Sense::hover()).first;
  const gui::Painter painter = ui.painter_at(plot);
  plot_grid(painter, plot);

  // 5. Lanes.
  const auto stroke = [](float width, Color c) { return gui::Stroke(c.is_fully_zero() ? 0.0f : width, c); };
  const struct {
    HistoryTrace trace;
    gui::Stroke stroke;
  } traces[3] = {
      {HistoryTrace::Dry, stroke(1.0f, kDryColor)},
      {HistoryTrace::Output, stroke(1.0f, accent)},
      {HistoryTrace::Difference, stroke(1.2f, kDifferenceColor)},
  };
  // Shared by the six traces, so the storage reserved for the first one is reused by the others.
  std::vector<gui::Vec2> points;
  for (int c = 0; c < 2; ++c) {
    const float top = plot.top() + kLaneInset + kLanePitch * static_cast<float>(c);
    const gui::Rect lane =
        gui::Rect::from_ltrb(plot.left() + kLaneInset, top, plot.right() - kLaneInset, top + kLaneHeight);
    gui::Painter letters = painter;
    letters.text(lane.left_top(), gui::Align2::left_top(), c == 0 ? "L" : "R", gui::FontId::monospace(9.0f),
                 kLaneLetter);
    // The scale covers dry and output but not their difference, which can reach twice the scale:
    // dry -1 and output +1 plot 0.86 lane heights from the centre. The clip keeps such peaks out
    // of the other lane.
    gui::Painter lane_painter = painter.with_clip_rect(lane);
    for (const auto& t : traces) {
      history_points(snapshot, t.trace, c, lane, scale, points);
      lane_painter.line(points, t.stroke);
    }
  }

  // 6. Caption.
  ui.label(
      gui::RichText(
          "Real stereo audio history \u00B7 common amplitude scale \u00B7 difference is signed, not an added-only signal")
          .small());
}

}  // namespace brimholt::core
