/*
 * Draws one compressor's recent signal from a fresh copy of the ring on each frame and turns drags
 * on its threshold guides into parameter edits. The main view picks a text row by compressor, lays
 * out the labels and plot area, copies the records, then handles each channel's drag before
 * drawing its traces and guides, and ends with the gain lane. The row's factor turns the parameter
 * into a level in dB, and a dragged level goes back through the same factor. The trace helpers
 * share one point buffer per thread, so each trace is filled and drawn before the next begins.
 */
#include "brimholt_bx4/src/shared/compressor_history_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_core/src/extras/line_drag.h"

namespace brimholt::bx4 {

namespace {

constexpr float kLanePitch = 0.39f;
constexpr float kLaneHeight = 0.37f;
// Insets are in pixels; 15 leaves room above the traces for the 10-point lane label that starts at
// 2.
constexpr float kTraceInset = 15.0f;
constexpr float kLabelInset = 2.0f;
constexpr float kSideInset = 4.0f;
constexpr float kGuideWidth = 0.8f;
constexpr float kGridWidth = 0.6f;
constexpr float kGainTraceWidth = 1.8f;
constexpr float kGainLabelAt = 0.79f;
constexpr float kGainLaneAt = 0.875f;
constexpr float kTextSize = 10.0f;
constexpr float kHeadroom = 1.1f;

// Rows stand in the numeric order of Compressor, since the enum value is the index. The window
// hover text alone decides whether the plot gets hover text, so both plot hover texts are filled
// or neither.
constexpr CompressorHistoryRow kRows[] = {
    {"L / R independent \u00b7 {:.1f} ms \u00b7 signed linear amplitude",
     "Detector threshold \u00b7 input / SC reference {:.1f} dBFS \u00b7 drag either amber guide", "", "", "", 1.0f},
    {"L / R \u00b7 {:.1f} ms \u00b7 signed linear amplitude", "Threshold {:.1f} dBFS \u00b7 drag amber guides",
     "Main input / sidechain reference. Filtering, RMS averaging or external detection may reduce gain "
     "independently of the displayed main waveform.",
     "", "", 1.0f},
    {"", "", "", "Independent L/R \u00b7 {:.1f} ms \u00b7 signed linear amplitude.",
     "Input onset {:.1f} dBFS: drag either amber guide to edit Peak Reduction.", -50.0f},
};

// Point buffers kept from frame to frame (the GUI thread only).
std::vector<gui::Vec2>& point_buffer() {
  thread_local std::vector<gui::Vec2> points = [] {
    std::vector<gui::Vec2> v;
    v.reserve(SignalHistory::kSnapshotLength);
    return v;
  }();
  // Clearing keeps the reserved capacity, so a full snapshot of 2048 points fits without growing.
  // It also empties what an earlier caller's reference shows.
  points.clear();
  return points;
}

}  // namespace

const CompressorHistoryRow& compressor_history_row(Compressor member) { return kRows[static_cast<int>(member)]; }

float history_guide_level_db(Compressor member, float plain) {
  return compressor_history_row(member).level_per_unit * plain;
}
float history_guide_plain(Compressor member, float level_db) {
  // With the factor -50, a level of -20 dB gives 0.4, which history_guide_level_db turns back into
  // -20. The factor must not be 0.
  return level_db / compressor_history_row(member).level_per_unit;
}

float history_window_ms(float sample_rate_hz) {
  // At 48000 Hz this is 2048000 / 48000, about 42.7 ms.
  return static_cast<float>(SignalHistory::kSnapshotLength) * 1000.0f / sample_rate_hz;
}

void history_trace_points(gui::Painter& painter, gui::Rect lane, std::span<const SignalHistoryRecord> snapshot,
                          eq::HistorySource source, eq::HistoryChannel channel, float scale, gui::Color32 color) {
  std::vector<gui::Vec2>& points = point_buffer();
  const float divisor = static_cast<float>(std::max<std::size_t>(snapshot.size(), 2) - 1);
  eq::signal_history_points(snapshot, source, channel, lane, std::max(scale, 1e-9f), 0, divisor, points);
  painter.line(points, {kHistoryTraceWidth, color});
}

void history_grid(gui::Painter& painter, gui::Rect gain_rect, std::span<const SignalHistoryRecord> snapshot) {
  for (float at : {0.0f, 0.25f, 0.5f, 1.0f}) {
    // The trace is inset by one pixel at top and bottom, so 0 dB draws one pixel below its grid
    // line while 20 dB lies exactly on its own.
    const float y = gain_rect.top() + at * gain_rect.height();
    painter.line_segment({gain_rect.left(), y}, {gain_rect.right(), y}, {kGridWidth, core::palette::kGridLine});
  }
  std::vector<gui::Vec2>& points = point_buffer();
  // 2048 records give 2047, which puts the newest at the right edge; none or one gives 1, never a
  // division by zero.
  const float divisor = static_cast<float>(std::max<std::size_t>(snapshot.size(), 2) - 1);
  signal_history_gain_points(snapshot, gain_rect, divisor, 0, points);
  painter.line(points, {kGainTraceWidth, kHistoryGuideColor});
}

gui::Response compressor_history_view(gui::Ui& ui, const SignalHistory& history, Compressor member,
                                      const plugin::FloatParam& guide, const plugin::ParamSetter& setter) {
  const CompressorHistoryRow& row = compressor_history_row(member);
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  // The legend wraps where the view is narrow (a card beside others).
  ui.horizontal_wrapped([&](gui::Ui& r) { eq::signal_history_legend(r, accent); });

  const float window_ms = history_window_ms(history.sample_rate());
  const float level = history_guide_level_db(member, guide.value());
  // A runtime template is checked only when it is formatted, so a placeholder that does not suit a
  // float throws here instead of failing the build.
  if (!row.caption.empty()) ui.label(fmt::format(fmt::runtime(row.caption), window_ms));
  if (!row.guide_caption.empty()) {
    gui::Response r = ui.colored_label(kHistoryGuideColor, fmt::format(fmt::runtime(row.guide_caption), level));
    if (!row.guide_hover.empty()) r.on_hover_text(row.guide_hover);
  }

  gui::Response plot = ui.allocate_response(
      {ui.available_width(), std::max(ui.available_height(), kHistoryPlotMinHeight)}, gui::Sense::hover());
  if (!row.plot_hover_window.empty()) {
    plot.on_hover_text(fmt::format(fmt::runtime(row.plot_hover_window), window_ms) + "\n" +
                       fmt::format(fmt::runtime(row.plot_hover_guide), level));
  }
  // The area is already allocated, so the layout is the same whether or not the plot is visible;
  // only the copy, the drag handling and the drawing are skipped.
  if (!ui.is_rect_visible(plot.rect)) return plot;

  SignalHistory::Snapshot snapshot;
  if (!signal_history_read(history, snapshot)) return plot;  // overtaken three times: skip this frame

  const gui::Rect rect = plot.rect;
  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const float h = rect.height();
  const float left = rect.left() + kSideInset;
  const float right = rect.right() - kSideInset;
  const float amplitude = std::pow(10.0f, level / 20.0f);
  // The drag range: the levels of the parameter's two ends.
  const float end_a = history_guide_level_db(member, guide.preview_plain(0.0f));
  const float end_b = history_guide_level_db(member, guide.preview_plain(1.0f));
  // A negative factor reverses the ends: plain values 0 and 1 at -50 per unit give 0 and -50 dB,
  // so they are sorted first.
  const float range_min = std::min(end_a, end_b);
  const float range_max = std::max(end_a, end_b);
  const gui::FontId font = gui::FontId::monospace(kTextSize);

  for (int c = 0; c < 2; ++c) {
    const float lane_top = rect.top() + static_cast<float>(c) * kLanePitch * h;
    const float trace_top = lane_top + kTraceInset;
    const float lane_bottom = lane_top + kLaneHeight * h;
    const float half = (lane_bottom - trace_top) / 2.0f;
    const float centre = (trace_top + lane_bottom) / 2.0f;
    const gui::Rect lane = gui::Rect::from_ltrb(left, trace_top, right, lane_bottom);
    // Each lane has its own id, so a drag in one does not hold the other's scale.
    const gui::Id id = plot.id.with("threshold").with(c);

    // While this lane's guide is dragged the scale of the drag's start holds.
    const float pixels_per_unit = stored_value_or(ui.memory(), id, half / std::max(kHeadroom * amplitude, 1.0f));
    // The amplitude at the lane's edge: 1.1 for a 0 dB guide, 1 for a -20 dB guide, or the held
    // value during a drag.
    const float scale = half / pixels_per_unit;
    if (const auto edit = core::threshold_line_drag(ui, id, lane, level, pixels_per_unit, range_min, range_max)) {
      // The begin, set and end calls keep this order even when they fall in one frame, so the edit
      // lies inside its gesture. The level was read before the loop, so the guides follow on the
      // next frame.
      if (edit->started) setter.begin_set_parameter(guide);
      if (edit->has_value) {
        setter.set_parameter_normalized(guide, guide.preview_normalized(history_guide_plain(member, edit->value)));
      }
      if (edit->finished) setter.end_set_parameter(guide);
    }

    painter.text({left, lane_top + kLabelInset}, gui::Align2::left_top(),
                 fmt::format("{} \u00b7 \u00b1{:.2f} FS", c == 0 ? "L" : "R", scale), font, core::palette::kMutedText);
    const auto channel = c == 0 ? eq::HistoryChannel::Left : eq::HistoryChannel::Right;
    history_trace_points(painter, lane, snapshot, eq::HistorySource::Input, channel, scale, eq::kHistoryInputColor);
    history_trace_points(painter, lane, snapshot, eq::HistorySource::Output, channel, scale, accent);
    history_trace_points(painter, lane, snapshot, eq::HistorySource::Difference, channel, scale,
                         eq::kHistoryDifferenceColor);
    for (float s : {-1.0f, 1.0f}) {
      // At -6 dB and scale 1 the amplitude is about 0.5, so the guides lie halfway from the centre
      // to each edge.
      const float y = centre - s * amplitude / scale * half;
      painter.line_segment({left, y}, {right, y}, {kGuideWidth, kHistoryGuideColor});
    }
  }

  painter.text({left, rect.top() + kGainLabelAt * h}, gui::Align2::left_top(),
               "GAIN REDUCTION \u00b7 0 \u2192 \u221240 dB", font, kHistoryGuideColor);
  history_grid(painter, gui::Rect::from_ltrb(left, rect.top() + kGainLaneAt * h, right, rect.bottom() - kSideInset),
               snapshot);
  return plot;
}

}  // namespace brimholt::bx4
