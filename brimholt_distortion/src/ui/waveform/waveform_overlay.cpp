// The waveform overlay.
#include "brimholt_distortion/src/ui/waveform/waveform_overlay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/numeric/sample_guards.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "brimholt_eq/src/shared/signal_history_view.h"

namespace brimholt::distortion {

namespace {

// Takes a snapshot of the capture ring and paints it as overlaid stereo traces with envelopes,
// grid, scale labels and footer. waveform_overlay finds one range for the signals it shows and
// hands it to waveform_lane for each trace, so their heights can be compared. A lane splits the
// frames into pixel columns, builds two meshes from the columns' extremes and draws the polyline
// over them. The lanes refill the same meshes in the caller's storage, so they must run one after
// another.
constexpr gui::Color32 kOriginalColor = gui::Color32::from_rgb(255, 229, 189);
constexpr gui::Color32 kResidualLeftColor = core::palette::kAlert;
constexpr gui::Color32 kResidualRightColor = gui::Color32::from_rgba_premultiplied(126, 73, 56, 128);
constexpr gui::Color32 kCentreLineColor = gui::Color32::from_rgba_premultiplied(61, 55, 45, 61);
constexpr float kLegendHeight = 30.0f;  // the trace band starts this far below the top
constexpr float kFooterHeight = 21.0f;  // and ends this far above the bottom
constexpr float kProcessedLegendOffset = 155.0f;

// One frame's value of a trace: the monitor's trace kinds share their codes with the history
// view's sources (input, output, output - input); a non-finite value reads as 0.
static_assert(static_cast<int>(WaveformTrace::Input) == static_cast<int>(eq::HistorySource::Input));
static_assert(static_cast<int>(WaveformTrace::Output) == static_cast<int>(eq::HistorySource::Output));
static_assert(static_cast<int>(WaveformTrace::Difference) == static_cast<int>(eq::HistorySource::Difference));
// The plain cast between the two enums is valid only while the three asserts above hold. Any
// channel other than 0 reads as right.
float trace_value(const core::WaveformFrame& f, WaveformTrace trace, int channel) noexcept {
  return eq::signal_history_value(f, static_cast<eq::HistorySource>(trace),
                                  channel == 0 ? eq::HistoryChannel::Left : eq::HistoryChannel::Right);
}

// A 1 px wide vertical bar from y0 to y1 at x as two triangles.
void add_column_line(gui::Mesh& mesh, float x, float y0, float y1, gui::Color32 color) {
  const std::uint32_t a = mesh.add_vertex({x - 0.5f, y0}, color);
  const std::uint32_t b = mesh.add_vertex({x + 0.5f, y0}, color);
  const std::uint32_t c = mesh.add_vertex({x + 0.5f, y1}, color);
  const std::uint32_t d = mesh.add_vertex({x - 0.5f, y1}, color);
  mesh.add_triangle(a, b, c);
  mesh.add_triangle(a, c, d);
}

}  // namespace

float overlay_range(std::span<const core::WaveformFrame> frames, bool show_residual) noexcept {
  float peak = 0.0f;
  // Non-finite values are replaced before the maximum is taken, which also covers a difference
  // such as inf - inf.
  const auto widen = [&peak](float v) { peak = std::max(peak, std::fabs(core::finite_or_zero(v))); };
  for (const core::WaveformFrame& f : frames) {
    widen(f.input_left);
    widen(f.input_right);
    widen(f.output_left);
    widen(f.output_right);
    // The residual can exceed both signals, so it needs its own check: input 0.8 and output -0.8
    // differ by 1.6.
    if (show_residual) {
      widen(f.output_left - f.input_left);
      widen(f.output_right - f.input_right);
    }
  }
  return echo::waveform_auto_range(peak);
}

std::string overlay_top_label(float range) { return fmt::format("+{:.3f} FS", range); }
std::string overlay_bottom_label(float range) { return fmt::format("\u2212{:.3f} FS", range); }

std::string overlay_footer(float sample_rate_hz, float range) {
  // At 48 kHz this is 2048 * 1000 / 48000 = 42.7 ms.
  const float window_ms = static_cast<float>(echo::WaveformCapture::kSnapshotFrames) * 1000.0f / sample_rate_hz;
  return fmt::format("{:.1f} ms \u00b7 AUTO \u00b1{:.3f} FS \u00b7 aligned stereo capture", window_ms, range);
}

std::size_t lane_column_count(float width_px) noexcept {
  const std::size_t n = core::saturating_cast<std::size_t>(std::ceil(width_px));
  // At least two columns, because waveform_lane divides by n - 1, and no more than one per frame,
  // so that each column has a frame of its own. A width of 700.2 px gives 701 columns.
  return std::clamp<std::size_t>(n, 2, echo::WaveformCapture::kSnapshotFrames);
}

std::pair<std::size_t, std::size_t> lane_column_frames(std::size_t j, std::size_t n) noexcept {
  constexpr std::size_t kFrames = echo::WaveformCapture::kSnapshotFrames;
  // For n up to the frame count, the end of column j is the start of column j + 1, so no frame is
  // skipped or shared. With n = 1500, columns 0, 1 and 2 take [0, 1), [1, 2) and [2, 4). The first
  // + 1 matters only for a larger n. n must not be 0.
  const std::size_t first = j * kFrames / n;
  const std::size_t last = std::max((j + 1) * kFrames / n, first + 1);
  return {first, last};
}

void waveform_lane(gui::Painter& painter, gui::Rect lane, std::span<const core::WaveformFrame> frames,
                   WaveformTrace trace, int channel, float range, gui::Color32 color, WaveformOverlayStorage& storage) {
  const float half = lane.height() / 2.0f;
  const float centre = lane.center().y;
  // The floor keeps the division in y_of finite for a zero range. A sample equal to the range
  // lands on the lane's top edge, its negative on the bottom edge.
  const float r = std::fmax(range, 1e-9f);
  const auto y_of = [&](float v) { return centre - v / r * half; };
  const std::size_t n = lane_column_count(lane.width());
  const gui::Color32 edge = color.scaled(80.0f / 255.0f);
  const gui::Color32 middle = color.scaled(8.0f / 255.0f);
  const gui::Color32 line = color.scaled(0.22f);

  gui::Mesh& columns = storage.columns;
  gui::Mesh& envelope = storage.envelope;
  // The storage still holds the previous lane's geometry, so both meshes are emptied before new
  // columns are added.
  columns.vertices.clear();
  columns.indices.clear();
  envelope.vertices.clear();
  envelope.indices.clear();
  for (std::size_t j = 0; j < n; ++j) {
    const auto [first, last] = lane_column_frames(j, n);
    float mx = -std::numeric_limits<float>::infinity();
    float mn = std::numeric_limits<float>::infinity();
    for (std::size_t i = first; i < last && i < frames.size(); ++i) {
      const float v = trace_value(frames[i], trace, channel);
      mx = std::max(mx, v);
      mn = std::min(mn, v);
    }
    if (mx < mn) mx = mn = 0.0f;  // fewer frames than columns
    // Dividing by n - 1 puts the first column on the lane's left edge and the last on its right
    // edge.
    const float x = lane.left() + static_cast<float>(j) / static_cast<float>(n - 1) * lane.width();
    add_column_line(columns, x, y_of(mn), y_of(mx), line);
    // Limiting the extremes at 0 ties the envelope to the centre line: a column running from 0.2
    // to 0.5 is filled from 0.5 down to 0, and its lower half collapses onto the centre.
    const std::uint32_t top = envelope.add_vertex({x, y_of(std::max(mx, 0.0f))}, edge);
    envelope.add_vertex({x, centre}, middle);
    envelope.add_vertex({x, y_of(std::min(mn, 0.0f))}, edge);
    if (j > 0) {
      // Each column adds exactly three vertices (top, centre, bottom), so the previous column
      // starts three indices back. Two triangles fill the strip above the centre and two the strip
      // below. Column 0 has no neighbour, and its top - 3 would wrap around.
      const std::uint32_t prev = top - 3;
      envelope.add_triangle(prev, prev + 1, top);
      envelope.add_triangle(prev + 1, top + 1, top);
      envelope.add_triangle(prev + 1, prev + 2, top + 1);
      envelope.add_triangle(prev + 2, top + 2, top + 1);
    }
  }
  painter.mesh(columns);
  painter.mesh(envelope);
  pulse::waveform_polyline(painter, lane, frames, channel, trace, range, color, storage.points);
}

gui::Response waveform_overlay(gui::Ui& ui, const echo::WaveformCapture& capture, float height, bool show_residual,
                               WaveformOverlayStorage& storage) {
  const gui::Vec2 size{std::fmax(ui.available_width(), 1.0f), std::fmax(height, 1.0f)};
  auto [rect, response] = ui.allocate_exact_size(size, gui::Sense::hover());
  if (!ui.is_rect_visible(rect)) return response;

  // Zeroing first makes frames that the snapshot call leaves unwritten count as silence instead of
  // showing data from an earlier draw.
  storage.snapshot.fill(core::WaveformFrame{});
  const bool ok = echo::waveform_capture_snapshot(capture, storage.snapshot);
  const bool has_data = ok && capture.position() != 0;
  const std::span<const core::WaveformFrame> frames(storage.snapshot);
  const float range = overlay_range(frames, show_residual);

  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  gui::Painter painter = ui.painter_at(rect);
  const float l = rect.left(), t = rect.top();

  // Legend.
  const gui::FontId legend_font = gui::FontId::proportional(15.0f);
  const struct {
    std::string_view text;
    gui::Color32 color;
    float offset;
  } legend[] = {{kOriginalLegend, kOriginalColor, 0.0f}, {kProcessedLegend, accent, kProcessedLegendOffset}};
  for (const auto& entry : legend) {
    painter.circle_filled({l + 10.0f + entry.offset + 5.0f, t + 9.0f}, 5.0f, entry.color);
    painter.text({l + 10.0f + entry.offset + 18.0f, t + 9.0f}, gui::Align2::left_center(), entry.text, legend_font,
                 core::palette::kText);
  }

  // Trace band and its grid.
  const gui::Rect band = gui::Rect::from_ltrb(l, t + kLegendHeight, rect.right(), rect.bottom() - kFooterHeight);
  const gui::Color32 grid = accent.scaled(0.055f);
  for (int k = 1; k < 8; ++k) {
    const float x = l + band.width() * static_cast<float>(k) / 8.0f;
    painter.line_segment({x, band.top()}, {x, band.bottom()}, {1.0f, grid});
  }
  painter.line_segment({l, band.center().y}, {band.right(), band.center().y}, {1.0f, kCentreLineColor});

  const gui::FontId small_font = gui::FontId::proportional(11.0f);
  painter.text({l + 8.0f, band.top()}, gui::Align2::left_top(), overlay_top_label(range), small_font,
               core::palette::kMutedText);
  painter.text({l + 8.0f, band.bottom()}, gui::Align2::left_bottom(), overlay_bottom_label(range), small_font,
               core::palette::kMutedText);

  if (has_data) {
    // The first and last column lines are centred on the band's edges and stick out by half a
    // pixel, which the clip cuts off.
    gui::Painter traces = painter.with_clip_rect(band);
    for (const auto& [trace, color] :
         {std::pair{WaveformTrace::Input, kOriginalColor}, std::pair{WaveformTrace::Output, accent}}) {
      // Right is drawn before left and input before output, so the brighter left trace and the
      // processed signal end up on top.
      waveform_lane(traces, band, frames, trace, 1, range, color.scaled(0.48f), storage);
      waveform_lane(traces, band, frames, trace, 0, range, color.scaled(0.95f), storage);
    }
    if (show_residual) {
      waveform_lane(traces, band, frames, WaveformTrace::Difference, 0, range, kResidualLeftColor, storage);
      // This colour is already half transparent in premultiplied form, so it is passed without
      // scaling.
      waveform_lane(traces, band, frames, WaveformTrace::Difference, 1, range, kResidualRightColor, storage);
    }
  } else {
    painter.text({rect.center().x, band.center().y}, gui::Align2::center_center(), kOverlayAcquiring, legend_font,
                 core::palette::kMutedText);
  }

  painter.text({l + 10.0f, rect.bottom() - 1.0f}, gui::Align2::left_bottom(),
               overlay_footer(capture.sample_rate(), range), small_font, core::palette::kMutedText);
  response.on_hover_text(kOverlayHoverText);
  return response;
}

}  // namespace brimholt::distortion
