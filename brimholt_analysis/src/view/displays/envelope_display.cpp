/*
 * Draws the tail of the view's window as two stacked lanes, each with the raw signal, its envelope
 * and a pair of threshold guides. The raw and envelope values are columns of the same frames, so
 * they stay aligned in time. Signal, guides and drag in a lane all use one scale, which keeps the
 * line under the pointer in step with the trace. A drag in either lane edits the one shared
 * threshold.
 */
#include "brimholt_analysis/src/view/displays/envelope_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "brimholt_core/src/extras/line_drag.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

struct EnvelopeLane {
  std::size_t raw_column;
  gui::Color32 raw_colour;
  std::size_t envelope_column;
  gui::Color32 envelope_colour;
  const char* caption;
  gui::Color32 caption_colour;
};
constexpr EnvelopeLane kLanes[2] = {{0, palette::kMain, 4, palette::kGreen, "LEFT", palette::kMain},
                                    {1, palette::kReference, 5, palette::kGold, "RIGHT", palette::kGreen}};

}  // namespace

void envelope_display(gui::Ui& ui, AnalysisView& view, const AnalysisSettings& settings, float sr) {
  const PlotArea plot = measurement_plot(ui, display_height(12, ui.available_height()));
  const gui::Rect r = plot.inner;
  const std::size_t n = view.window.size();
  // The minimum is taken in 64 bits before the cast and never exceeds n, so n - shown below cannot
  // wrap. With 4800 frames held and 2400 asked for, the span starts at frame 2400.
  const std::size_t shown =
      static_cast<std::size_t>(std::min<std::uint64_t>(n, AnalysisView::window_frames(settings, sr)));
  const std::span<const WindowFrame> frames = std::span<const WindowFrame>(view.window).subspan(n - shown);
  // Converts dBFS to linear amplitude, the unit of the traces: -20 dBFS gives 0.1.
  const float g = std::pow(10.0f, settings.threshold / 20.0f);
  const float mid = (r.top() + r.bottom()) / 2.0f;
  gui::Painter painter = ui.painter();
  for (std::size_t lane = 0; lane < 2; ++lane) {
    const EnvelopeLane& look = kLanes[lane];
    const gui::Rect rect = lane == 0 ? gui::Rect::from_ltrb(r.left(), r.top(), r.right(), mid)
                                     : gui::Rect::from_ltrb(r.left(), mid, r.right(), r.bottom());
    const float centre = (rect.top() + rect.bottom()) / 2.0f;
    // Pixels per unit of amplitude. In a lane 200 px high at zoom 1 this is 90, so full scale
    // stays 10 px inside the lane and a guide at 0.1 lies 9 px from the centre.
    const float scale = rect.height() * 0.45f * settings.zoom;
    std::vector<gui::Vec2>& points = view.buffers.points;
    waveform_lane(ui, rect, frames, look.raw_column, centre, scale, look.raw_colour, points);
    waveform_lane(ui, rect, frames, look.envelope_column, centre, scale, look.envelope_colour, points);
    // The negated scale mirrors the envelope below the centre line.
    waveform_lane(ui, rect, frames, look.envelope_column, centre, -scale, look.envelope_colour, points);
    // Zoom can push a guide out of its lane; it is then left out, as it would otherwise cross the
    // other lane.
    for (const float y : {centre + g * scale, centre - g * scale})
      if (y >= rect.top() && y <= rect.bottom())
        painter.line_segment({r.left(), y}, {r.right(), y}, gui::Stroke(0.8f, palette::kGold));
    const core::LineEdit edit = core::to_line_edit(
        core::threshold_line_drag(ui, ui.id().with("envelope-threshold").with(static_cast<std::uint64_t>(lane)), rect,
                                  settings.threshold, scale, -60.0f, 0.0f));
    // Stored only on an interaction, because an idle right lane would otherwise erase a drag made
    // in the left one.
    if (edit.tag != core::LineEdit::kNoInteraction) view.threshold_edit = edit;
    painter.text({r.left() + 4.0f, rect.top() + 4.0f}, gui::Align2::left_top(), look.caption, plot_font(),
                 look.caption_colour);
  }
  // The duration is that of the frames drawn, not of the window asked for: 1200 frames at 48000 Hz
  // read 25.00 ms.
  ui.label(gui::RichText(fmt::format(
      "{:.2f} ms \xE2\x80\xA2 {} follower \xE2\x80\xA2 analysis threshold {:.1f} dBFS (symmetric \xC2\xB1 guides) "
      "\xE2\x80\xA2 attack {:.2f} / release {:.2f} ms",
      static_cast<double>(shown) / static_cast<double>(sr) * 1000.0,
      settings.mode != 0 ? "RMS (one-pole power)" : "peak", settings.threshold, settings.attack_ms,
      settings.release_ms)));
  ui.horizontal([&](gui::Ui& row) {
    row.colored_label(palette::kMain, "L raw");
    row.colored_label(palette::kGreen, "L envelope \xC2\xB1");
    row.colored_label(palette::kReference, "R raw");
    row.colored_label(palette::kGold, "R envelope \xC2\xB1");
  });
}

}  // namespace brimholt::analysis
