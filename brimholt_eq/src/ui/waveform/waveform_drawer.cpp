// The waveforms drawer.
#include "brimholt_eq/src/ui/waveform/waveform_drawer.h"

#include <algorithm>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"

namespace brimholt::eq {

namespace {

// The capture frame is the history view's record.
static_assert(sizeof(CaptureFrame) == sizeof(SignalHistoryRecord));

// Distance between the tops of the two lanes. The right lane starts 78 below the left one and ends
// at 78 + 74 = 152, inside the 158 high area.
constexpr float kLanePitch = 78.0f;
constexpr float kTraceWidth = 1.2f;
constexpr float kScale = 1.0f;

}  // namespace

std::string waveform_caption(float sample_rate_hz) {
  const double ms = static_cast<double>(kWaveformFrames) * 1000.0 / static_cast<double>(sample_rate_hz);
  return fmt::format("L / R independent \u00b7 {:.1f} ms \u00b7 signed linear amplitude", ms);
}

void history_lane_trace(gui::Painter& painter, gui::Rect lane, std::span<const CaptureFrame> records,
                        HistorySource source, HistoryChannel channel, float scale, gui::Color32 color,
                        std::vector<gui::Vec2>& points) {
  const std::size_t n = records.size();
  // The index of the newest record, so 2048 records give 2047. Raising n to at least 2 keeps the
  // unsigned subtraction from wrapping on an empty span and the divisor from being zero with a
  // single record.
  const float denominator = static_cast<float>(std::max<std::size_t>(n, 2) - 1);
  // The comparison is false for NaN too, so a zero, negative or NaN scale ends up as 1e-9.
  const float s = scale > 1e-9f ? scale : 1e-9f;
  points.clear();
  signal_history_points(records, source, channel, lane, s, 0, denominator, points);
  painter.with_clip_rect(lane).line(points, {kTraceWidth, color});
}

void waveform_drawer(gui::Ui& ui, const CaptureBuffer& capture, std::vector<CaptureFrame>& frames,
                     std::vector<gui::Vec2>& points) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  ui.horizontal([&](gui::Ui& row) { signal_history_legend(row, accent); });
  ui.label(waveform_caption(capture.sample_rate_hz()));

  // The space is claimed before the visibility test, so the drawer keeps its height in the layout
  // even when scrolled out of view; only the copy and the drawing are skipped then.
  const gui::Rect area = ui.allocate_space({ui.available_width(), kWaveformAreaHeight});
  if (!ui.is_rect_visible(area)) return;

  // The buffer gets its full length before the ring is copied into it. Once it holds 2048 frames,
  // this changes nothing.
  frames.resize(kWaveformFrames);
  if (!capture.read_latest(frames)) return;  // the writer overtook the copy: empty this frame

  gui::Painter painter = ui.painter_at(area);
  core::plot_grid(painter, area);
  const gui::FontId label_font = gui::FontId::proportional(10.0f);
  for (int i = 0; i < 2; ++i) {
    const float top = area.top() + kLanePitch * static_cast<float>(i);
    const HistoryChannel channel = i == 0 ? HistoryChannel::Left : HistoryChannel::Right;
    painter.text({area.left() + 4.0f, top + 2.0f}, gui::Align2::left_top(),
                 fmt::format("{} \u00b7 \u00b1{:.2f} FS", i == 0 ? "L" : "R", kScale), label_font,
                 core::palette::kMutedText);
    // The first 15 points below the lane's top are left to the caption, which gives a trace
    // rectangle 59 high.
    const gui::Rect lane = gui::Rect::from_ltrb(area.left() + 4.0f, top + 15.0f, area.right() - 4.0f, top + 74.0f);
    // Order matters here: output is painted over input and the difference over both, so where
    // input and output coincide the output colour shows. The three calls share `points`, which
    // each of them clears first.
    history_lane_trace(painter, lane, frames, HistorySource::Input, channel, kScale, kHistoryInputColor, points);
    history_lane_trace(painter, lane, frames, HistorySource::Output, channel, kScale, accent, points);
    history_lane_trace(painter, lane, frames, HistorySource::Difference, channel, kScale, kHistoryDifferenceColor,
                       points);
  }
}

}  // namespace brimholt::eq
