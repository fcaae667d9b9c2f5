/*
 * Chooses a run of frames from the capture window by the trigger setting, then draws it with two
 * time cursors. `scope_span` does the choosing from its arguments alone and returns either a range
 * or a reason to wait, which the display prints instead of a plot. The cursors live in the view as
 * fractions of the plot width, so they hold their place on screen when the time scale changes, and
 * their distance in time is worked out from the span on each draw.
 */
#include "brimholt_analysis/src/view/displays/scope_display.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "brimholt_analysis/src/view/analysis_view.h"
#include "brimholt_analysis/src/view/view_format.h"
#include "brimholt_analysis/src/view/view_primitives.h"
#include "brimholt_core/src/numeric/saturating_cast.h"
#include "framework/gui/painter.h"

namespace brimholt::analysis {
namespace {

struct ScopeChannel {
  const char* label;
  gui::Color32 colour;
};
// The index here is also the column handed to `waveform_lane`, so the order must match the
// window's columns.
constexpr ScopeChannel kChannels[4] = {{"MAIN L", palette::kMain},
                                       {"MAIN R", palette::kGreen},
                                       {"REF L", palette::kReference},
                                       {"REF R", palette::kReferenceRight}};

}  // namespace

BeatOffsets beat_offsets(float tempo_bpm, float phase, float sr) {
  // Keeps a zero or negative tempo from reaching the division; the huge quotient that results is
  // left to the saturating cast.
  const float tempo = std::max(tempo_bpm, 1.1754944e-38f);
  // At 120 BPM and 48000 Hz a beat is 24000 samples, and a phase of 0.25 puts the last beat 6000
  // samples back. The minimum of 1 matters because `scope_span` divides by this value.
  const auto per_beat =
      std::max<std::uint64_t>(core::saturating_cast<std::uint64_t>(std::round(60.0f / tempo * sr)), 1);
  const auto since = core::saturating_cast<std::uint64_t>(std::round(phase * static_cast<float>(per_beat)));
  return {per_beat, since};
}

ScopeSpan scope_span(std::span<const WindowFrame> window, std::uint64_t w, std::uint32_t trigger, bool transport_valid,
                     float sr) {
  const std::size_t n = window.size();
  const std::size_t a = static_cast<std::size_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(n, w), 1));
  // The latest start that still leaves a whole span: 1000 captured frames and 400 wanted give 600.
  // Free running uses it as it is.
  const std::size_t newest = n >= a ? n - a : 0;
  ScopeSpan span;
  span.start = newest;
  span.span = a;
  if (trigger == static_cast<std::uint32_t>(ScopeTrigger::RisingZero)) {
    // Searches from the latest start towards older frames, stopping at 1 so that c - 1 stays in
    // range. If nothing crosses, the start remains at `newest`, as in free running. Silence never
    // matches, since the earlier sample must be below zero.
    for (std::size_t c = newest; c >= 1; --c) {
      if (window[c - 1].left < 0.0f && window[c].left >= 0.0f) {
        span.start = c;
        break;
      }
    }
  } else if (trigger == static_cast<std::uint32_t>(ScopeTrigger::HostBeat)) {
    if (!transport_valid) return {ScopeSpan::Wait::NeedsTransport, 0, 0};
    // The newest frame supplies tempo and beat phase. With an empty window the defaults put the
    // beat at frame 0, and the search below then ends in NoAlignedWindow.
    const float tempo = window.empty() ? 120.0f : window.back().extra_b;
    const float phase = window.empty() ? 0.0f : window.back().extra_a;
    const BeatOffsets beat = beat_offsets(tempo, phase, sr);
    // Also keeps the unsigned subtraction below from wrapping.
    if (n < beat.since_beat) return {ScopeSpan::Wait::BeatOutsideHistory, 0, 0};
    const std::uint64_t c = n - beat.since_beat;  // the frame of the last beat
    // n - a is -1 for an empty window (a is at least 1), which asks for one beat more.
    const auto earliest = static_cast<std::int64_t>(n) - static_cast<std::int64_t>(a);
    const auto d = static_cast<std::uint64_t>(std::max<std::int64_t>(static_cast<std::int64_t>(c) - earliest, 0));
    // Rounds the distance up to whole beats so the start stays on a beat. With n = 96000, a =
    // 36000, 24000 per beat and the last beat at 90000, the latest start is 60000, d is 30000,
    // back is 48000 and the start becomes 42000.
    const std::uint64_t back = beat.per_beat * ((d + beat.per_beat - 1) / beat.per_beat);
    if (c < back) return {ScopeSpan::Wait::NoAlignedWindow, 0, 0};
    span.start = static_cast<std::size_t>(c - back);
  }
  // Both ends are limited to n, which keeps the later `subspan` in bounds and gives 0 for an empty
  // window.
  span.count = std::min(n, span.start + a) - std::min(n, span.start);
  return span;
}

void scope_display(gui::Ui& ui, AnalysisView& view, const AnalysisShared& shared, const AnalysisSettings& settings,
                   float sr) {
  const std::uint64_t w = AnalysisView::window_frames(settings, sr);
  const ScopeSpan span =
      scope_span(view.window, w, settings.option, shared.transport_valid.load(std::memory_order_relaxed), sr);
  switch (span.wait) {
    case ScopeSpan::Wait::NeedsTransport:
      ui.label(gui::RichText(
          "Host-beat trigger requires playing transport with a valid host tempo and beat position. Use Free or Rising "
          "zero crossing when unavailable."));
      return;
    case ScopeSpan::Wait::BeatOutsideHistory:
      ui.label(gui::RichText("Waiting for a host beat within the bounded capture history."));
      return;
    case ScopeSpan::Wait::NoAlignedWindow:
      ui.label(gui::RichText("Waiting for a complete beat-aligned capture at the current time scale / tempo."));
      return;
    case ScopeSpan::Wait::None: break;
  }
  const std::span<const WindowFrame> frames = std::span<const WindowFrame>(view.window).subspan(span.start, span.count);

  const PlotArea plot = measurement_plot(ui, display_height(0, ui.available_height()));
  const gui::Rect r = plot.inner;
  const bool lanes = settings.mode == 0;
  // Mode 0 stacks four lanes; any other mode gives each trace the full height around one shared
  // centre.
  const float h = r.height() / (lanes ? 4.0f : 1.0f);
  gui::Painter painter = ui.painter();
  for (std::size_t i = 0; i < 4; ++i) {
    const float j = lanes ? static_cast<float>(i) : 0.0f;
    const float centre = r.top() + (j + 0.5f) * h;
    waveform_lane(ui, r, frames, i, centre, 0.5f * h * settings.zoom, kChannels[i].colour, view.buffers.points);
    if (lanes)
      painter.text({r.left() + 4.0f, centre - 0.48f * h}, gui::Align2::left_top(), kChannels[i].label, plot_font(),
                   kChannels[i].colour);
  }

  // A click places the active cursor and hands over to the other one; a drag moves the
  // active one (the one the next click would place).
  const gui::Response& response = plot.response;
  const bool clicked = response.clicked_by(gui::PointerButton::Primary);
  if (clicked || response.dragged()) {
    if (const auto pos = response.interact_pointer_pos()) {
      // Clamped so that a drag past the plot holds the cursor at the edge.
      const float position = std::clamp((pos->x - r.left()) / r.width(), 0.0f, 1.0f);
      view.cursors[view.active_cursor] = position;
      // Must come before the toggle below, so the request names the cursor that was just moved.
      view.cursor_request = {true, view.active_cursor, position};
      if (clicked) view.active_cursor ^= 1;
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const float x = r.left() + view.cursors[k] * r.width();
    painter.line_segment({x, r.top()}, {x, r.bottom()}, gui::Stroke(1.0f, palette::kWhite));
    painter.text({x + 3.0f, r.top()}, gui::Align2::left_top(), k == 0 ? "1" : "2", plot_font(), palette::kWhite);
  }

  const double t_ms = static_cast<double>(span.span) / static_cast<double>(sr) * 1000.0;
  // A span of 4800 frames at 48000 Hz is 100 ms; cursors at 0.25 and 0.75 are then 50 ms apart and
  // read 20.00 Hz. Coinciding cursors show the no-value text instead of dividing by zero.
  const double dt = std::fabs(static_cast<double>(view.cursors[1]) - static_cast<double>(view.cursors[0])) * t_ms;
  const std::string frequency = dt > 0.0 ? fmt::format("{:.2f} Hz", 1000.0 / dt) : std::string(kNoValue);
  ui.label(gui::RichText(fmt::format(
      "Display {:.2f} ms \xE2\x80\xA2 \xC2\xB1{:.3f} FS per lane \xE2\x80\xA2 cursors \xCE\x94t {:.3f} ms / {} "
      "\xE2\x80\xA2 click to place alternating cursors",
      t_ms, 1.0 / static_cast<double>(settings.zoom), dt, frequency)));
  ui.horizontal([&](gui::Ui& row) {
    for (const ScopeChannel& c : kChannels) row.colored_label(c.colour, c.label);
  });
  if (!shared.aux_present.load(std::memory_order_relaxed))
    ui.small("Route a stereo reference into the auxiliary input to view REF L/R.");
}

}  // namespace brimholt::analysis
