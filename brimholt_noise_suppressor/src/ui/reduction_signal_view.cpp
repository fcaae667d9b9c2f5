/*
 * Draws the signal history as two amplitude lanes above a gain-reduction strip. Each frame places
 * the legend and label, reserves the plot, copies the history into a local snapshot and paints all
 * traces from that copy, so records pushed during painting cannot mix into the picture.
 */
#include "brimholt_noise_suppressor/src/ui/reduction_signal_view.h"

#include <algorithm>

#include <fmt/format.h>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"

namespace brimholt::noise {

namespace {

constexpr float kScale = 1.0f;  // full scale: the suppressor never adds level
// Pitch and height are fractions of the plot's height and leave 2% between the lanes. At the least
// height of 200 the lanes cover 0 to 74 and 78 to 152, the gain label starts at 158 and the strip
// runs from 175 to 196.
constexpr float kLanePitch = 0.39f;
constexpr float kLaneHeight = 0.37f;
constexpr float kTraceInset = 15.0f;
constexpr float kLabelInset = 2.0f;
constexpr float kSideInset = 4.0f;
constexpr float kGainLabelAt = 0.79f;
constexpr float kGainStripAt = 0.875f;
constexpr float kTextSize = 10.0f;

}  // namespace

std::string signal_span_label(float sample_rate_hz) {
  return fmt::format("L / R independent \u00b7 {:.1f} ms \u00b7 signed linear amplitude",
                     bx4::history_window_ms(sample_rate_hz));
}

void reduction_signal_view(gui::Ui& ui, const bx4::SignalHistory& history, const std::function<void()>& between) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  ui.horizontal_wrapped([&](gui::Ui& row) { eq::signal_history_legend(row, accent); });
  ui.label(signal_span_label(history.sample_rate()));

  const gui::Response plot = ui.allocate_response(
      {ui.available_width(), std::max(ui.available_height(), kSignalViewMinHeight)}, gui::Sense::hover());
  // The space is already reserved, so the layout stays the same when the plot is out of view and
  // the history copy is skipped.
  if (!ui.is_rect_visible(plot.rect)) return;

  bx4::SignalHistory::Snapshot snapshot;
  const bool consistent = bx4::signal_history_read(history, snapshot, [&] {
    // The default callback is empty, and calling an empty std::function throws.
    if (between) between();
  });
  if (!consistent) return;  // overtaken on every copy: skip this frame

  const gui::Rect rect = plot.rect;
  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const float h = rect.height();
  const float left = rect.left() + kSideInset;
  const float right = rect.right() - kSideInset;
  const gui::FontId font = gui::FontId::monospace(kTextSize);
  for (int c = 0; c < 2; ++c) {
    const float lane_top = rect.top() + kLanePitch * static_cast<float>(c) * h;
    painter.text({left, lane_top + kLabelInset}, gui::Align2::left_top(),
                 fmt::format("{} \u00b7 \u00b1{:.2f} FS", c == 0 ? "L" : "R", kScale), font, core::palette::kMutedText);
    const gui::Rect lane = gui::Rect::from_ltrb(left, lane_top + kTraceInset, right, lane_top + kLaneHeight * h);
    const auto channel = c == 0 ? eq::HistoryChannel::Left : eq::HistoryChannel::Right;
    // Later traces paint over earlier ones: input lowest, then output, with the difference on top.
    bx4::history_trace_points(painter, lane, snapshot, eq::HistorySource::Input, channel, kScale,
                              eq::kHistoryInputColor);
    bx4::history_trace_points(painter, lane, snapshot, eq::HistorySource::Output, channel, kScale, accent);
    bx4::history_trace_points(painter, lane, snapshot, eq::HistorySource::Difference, channel, kScale,
                              eq::kHistoryDifferenceColor);
  }
  painter.text({left, rect.top() + kGainLabelAt * h}, gui::Align2::left_top(),
               "GAIN REDUCTION \u00b7 0 \u2192 \u221240 dB", font, bx4::kHistoryGuideColor);
  bx4::history_grid(
      painter, gui::Rect::from_ltrb(left, rect.top() + kGainStripAt * h, right, rect.bottom() - kSideInset), snapshot);
}

}  // namespace brimholt::noise
