// The waveform monitor's view.
#include "brimholt_pulse/src/ui/waveform/waveform_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_eq/src/shared/signal_history_view.h"

namespace brimholt::pulse {

namespace {

// The larger of the scale and |v|; a NaN scale takes the value, a NaN value changes nothing.
float widen(float scale, float v) noexcept {
  const float a = std::fabs(v);
  if (std::isnan(scale)) return a;
  // The comparison is false when v is NaN, so a broken sample leaves the scale alone, while an
  // infinite one wins here and then stays.
  return a > scale ? a : scale;
}

eq::HistorySource history_source(WaveformTrace trace) noexcept {
  switch (trace) {
    case WaveformTrace::Output: return eq::HistorySource::Output;
    case WaveformTrace::Difference: return eq::HistorySource::Difference;
    case WaveformTrace::Input: break;
  }
  // Reached for Input and for a value outside the enum, so an unexpected trace reads as the input.
  return eq::HistorySource::Input;
}

}  // namespace

float common_scale(std::span<const WaveformFrame> frames) noexcept {
  // Starting at 1 keeps quiet material at ±1 instead of magnifying it, and it keeps the result
  // usable as a divisor even for an empty span.
  float scale = 1.0f;
  for (const WaveformFrame& f : frames) {
    scale = widen(scale, f.input_left);
    scale = widen(scale, f.output_left);
    // The difference can exceed both signals: input 0.8 and output -0.7 give -1.5, which widens
    // the scale to 1.5.
    scale = widen(scale, f.output_left - f.input_left);
    scale = widen(scale, f.input_right);
    scale = widen(scale, f.output_right);
    scale = widen(scale, f.output_right - f.input_right);
  }
  return scale;
}

std::string waveform_caption(float sample_rate_hz, float scale) {
  // 2048 frames at 48000 Hz are 2048000 / 48000 = 42.67, printed as "42.7 ms".
  const float window_ms = static_cast<float>(kWaveformWindow) * 1000.0f / sample_rate_hz;
  return fmt::format(
      "L / R \u00b7 {:.1f} ms \u00b7 shared \u00b1{:.2f} FS scale \u00b7 sample-aligned, zero processing latency",
      window_ms, scale);
}

std::string waveform_lane_label(int channel, float scale) {
  return fmt::format("{} \u00b7 \u00b1{:.2f} FS", channel == 0 ? "L" : "R", scale);
}

void waveform_points(std::span<const WaveformFrame> frames, gui::Rect lane, int channel, WaveformTrace trace,
                     float scale, std::vector<gui::Vec2>& out) {
  // The maximum is taken before subtracting because the size is unsigned and 0 - 1 would wrap.
  // Empty and one-frame spans both divide by 1; 2048 frames divide by 2047, which puts the last
  // point on the right edge.
  const float divisor = static_cast<float>(std::max<std::size_t>(frames.size(), 2) - 1);
  eq::signal_history_points(frames, history_source(trace),
                            channel == 0 ? eq::HistoryChannel::Left : eq::HistoryChannel::Right, lane, scale, 0,
                            divisor, out);
}

void waveform_polyline(gui::Painter& painter, gui::Rect lane, std::span<const WaveformFrame> frames, int channel,
                       WaveformTrace trace, float scale, gui::Color32 color, std::vector<gui::Vec2>& points) {
  // waveform_points appends, so without this the previous trace would be joined to this one.
  // Clearing a vector keeps its capacity for reuse.
  points.clear();
  // The floor prevents a division by zero, and fmax also turns a NaN scale into 1e-9.
  waveform_points(frames, lane, channel, trace, std::fmax(scale, 1e-9f), points);
  painter.line(points, {color.is_fully_zero() ? 0.0f : kWaveformTraceWidth, color});
}

void legend_label(gui::Ui& ui, gui::Color32 color, std::string_view text) { ui.colored_label(color, text); }

void waveform_legend(gui::Ui& ui, gui::Color32 output_color) {
  legend_label(ui, kWaveformInputColor, "INPUT");
  legend_label(ui, output_color, "AUDIBLE OUTPUT");
  legend_label(ui, kWaveformDifferenceColor, "ADDED / REMOVED \u00b7 OUTPUT \u2212 INPUT");
}

gui::Response waveform_view(gui::Ui& ui, const WaveformBuffer& buffer, WaveformViewStorage& storage) {
  // Wipes the previous paint's frames first, so whatever the copy does not write reads as silence.
  storage.snapshot.fill(WaveformFrame{});
  const bool ok = waveform_snapshot(buffer, storage.snapshot);
  return draw_waveform(ui, storage.snapshot, ok, buffer.sample_rate(), storage.points);
}

gui::Response draw_waveform(gui::Ui& ui, std::span<const WaveformFrame> snapshot, bool ok, float sample_rate_hz,
                            std::vector<gui::Vec2>& points) {
  const gui::Color32 output_color = ui.visuals().selection.stroke.color;
  ui.horizontal_wrapped([output_color](gui::Ui& row) { waveform_legend(row, output_color); });

  // Computed once from both channels, so the caption, the lane labels and the six traces agree on
  // one scale.
  const float scale = common_scale(snapshot);
  ui.label(waveform_caption(sample_rate_hz, scale));

  // Measured after the legend and caption have taken their space, so the plot gets what remains.
  const gui::Vec2 size{std::max(ui.available_width(), 1.0f), std::max(ui.available_height(), kWaveformMinPlotHeight)};
  const auto [rect, response] = ui.allocate_exact_size(size, gui::Sense::hover());
  if (!ok) {
    ui.painter_at(rect).text(rect.center(), gui::Align2::center_center(), kAcquiringAudioText,
                             gui::FontId::proportional(12.0f), kWaveformLabelColor);
    return response;
  }
  // The space is already allocated, so scrolling the plot out of view skips the drawing without
  // shifting the layout.
  if (!ui.is_rect_visible(rect)) return response;

  gui::Painter painter = ui.painter_at(rect);
  core::plot_grid(painter, rect);
  const gui::FontId label_font = gui::FontId::monospace(10.0f);
  // Indexed by the trace number that is cast to WaveformTrace below, so the order must match that
  // enum.
  const gui::Color32 colors[] = {kWaveformInputColor, output_color, kWaveformDifferenceColor};
  for (int lane = 0; lane < 2; ++lane) {
    const float top = rect.top() + static_cast<float>(lane) * rect.height() / 2.0f;
    const float bottom = top + rect.height() / 2.0f;
    painter.text({rect.left() + 6.0f, top + 3.0f}, gui::Align2::left_top(), waveform_lane_label(lane, scale),
                 label_font, kWaveformLabelColor);
    // In a 200 px high plot starting at 0, the second lane spans 100 to 200 and its traces 116 to
    // 194, which leaves room for the label above them.
    const gui::Rect plot = gui::Rect::from_ltrb(rect.left() + 6.0f, top + 16.0f, rect.right() - 6.0f, bottom - 6.0f);
    gui::Painter traces = painter.with_clip_rect(plot);
    for (int t = 0; t < 3; ++t) {
      waveform_polyline(traces, plot, snapshot, lane, static_cast<WaveformTrace>(t), scale, colors[t], points);
    }
  }
  return response;
}

}  // namespace brimholt::pulse
