/*
 * Draws the phrase view from one snapshot of the captured audio plus the phrase position and the
 * Delay Start value. echo_phrase_view copies the ring into the storage, derives a common scale
 * with phrase_view_range, then paints from back to front: floor, planes, traces, strip and phase
 * marker. The point and mesh buffers in the storage are reused by one shape after another, so each
 * shape must be painted before the next one is built. Without a live snapshot, the floor, labels,
 * strip and status still appear.
 */
#include "brimholt_echo/src/ui/waveform/phrase_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "brimholt_echo/src/dsp/engine/phrase_clock.h"
#include "brimholt_eq/src/shared/signal_history_view.h"

namespace brimholt::echo {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float percent(float v) { return std::round(v * 100.0f); }

// The closed ellipse of 97 points (the first repeated at the end) into `out`.
void ellipse(gui::Vec2 c, gui::Vec2 radii, std::vector<gui::Vec2>& out) {
  out.clear();
  for (int k = 0; k <= 96; ++k) {
    const float a = static_cast<float>(k) * 2.0f * kPi / 96.0f;
    out.push_back({c.x + radii.x * std::cos(a), c.y + radii.y * std::sin(a)});
  }
}

// The buffer is emptied first because all traces share it. The floor on the scale keeps a zero
// range from reaching the point calculation, and fmax also replaces a NaN with it.
void trace_points(std::span<const core::WaveformFrame> frames, eq::HistorySource source, int channel, gui::Rect plot,
                  float scale, std::vector<gui::Vec2>& out) {
  out.clear();
  eq::signal_history_points(frames, source, channel == 0 ? eq::HistoryChannel::Left : eq::HistoryChannel::Right, plot,
                            std::fmax(scale, 1e-9f), 0, 2047.0f, out);
}

// The output trace: a band from the zero line to the trace, a soft line 7 px either side of it
// and the 1.7 px line itself.
void output_trace(gui::Painter& p, std::span<const gui::Vec2> points, float zero_y, core::Color color,
                  gui::Mesh& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  const core::Color faint = color.scaled(0.02f);
  const core::Color band = color.scaled(0.45f);
  // Two vertices per point form a strip whose colour runs from faint at the zero line to stronger
  // at the trace. Indices step back by 2 to reach the previous pair: at k = 1, a is 2 and b is 3,
  // giving triangles 0-1-2 and 1-3-2. A single point produces no triangle.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::uint32_t a = mesh.add_vertex({points[k].x, zero_y}, faint);
    const std::uint32_t b = mesh.add_vertex(points[k], band);
    if (k > 0) {
      mesh.add_triangle(a - 2, b - 2, a);
      mesh.add_triangle(b - 2, b, a);
    }
  }
  p.mesh(mesh);
  mesh.vertices.clear();
  mesh.indices.clear();
  // Here each point has three vertices, so the previous ones lie 3 back. Transparent outer
  // vertices make the colour fade out over 7 px on both sides. At k = 1 the four triangles are
  // 0-1-3, 1-4-3, 1-2-4 and 2-5-4.
  for (std::size_t k = 0; k < points.size(); ++k) {
    const std::uint32_t top = mesh.add_vertex({points[k].x, points[k].y - 7.0f}, core::Color::TRANSPARENT);
    const std::uint32_t mid = mesh.add_vertex(points[k], color);
    const std::uint32_t bottom = mesh.add_vertex({points[k].x, points[k].y + 7.0f}, core::Color::TRANSPARENT);
    if (k > 0) {
      mesh.add_triangle(top - 3, mid - 3, top);
      mesh.add_triangle(mid - 3, mid, top);
      mesh.add_triangle(mid - 3, bottom - 3, mid);
      mesh.add_triangle(bottom - 3, bottom, mid);
    }
  }
  p.mesh(mesh);
  p.line(points, gui::Stroke(1.7f, color));
}

}  // namespace

// The differences are measured too because they are drawn as traces of their own and can exceed
// both signals: an input of 0.5 with an output of -0.5 differs by 1.0. fmax passes over NaN
// samples, and an empty span hands a peak of 0 to the range function.
float phrase_view_range(std::span<const core::WaveformFrame> frames) noexcept {
  float peak = 0.0f;
  for (const core::WaveformFrame& f : frames) {
    peak = std::fmax(peak, std::fabs(f.input_left));
    peak = std::fmax(peak, std::fabs(f.input_right));
    peak = std::fmax(peak, std::fabs(f.output_left));
    peak = std::fmax(peak, std::fabs(f.output_right));
    peak = std::fmax(peak, std::fabs(f.output_left - f.input_left));
    peak = std::fmax(peak, std::fabs(f.output_right - f.input_right));
  }
  return waveform_auto_range(peak);
}

std::string phrase_view_title(float sample_rate_hz, float scale) {
  // The window's length is frames over rate, in milliseconds: 2048 frames at 48000 Hz give 42.7
  // ms.
  const float window_ms = static_cast<float>(WaveformCapture::kSnapshotFrames) * 1000.0f / sample_rate_hz;
  return fmt::format("LIVE AUDIO \u00b7 L / R \u00b7 {:.1f} ms \u00b7 AUTO \u00b1{:.3f} FS", window_ms, scale);
}

// A negative or NaN phase is passed on as an invalid position. The decision itself comes from
// phrase_admits in the phrase clock code, so a new admission rule belongs there and not in the
// view.
bool phrase_view_admits(float phase, float delay_start) noexcept {
  return phrase_admits(delay_start, PhrasePhase{phase >= 0.0f, phase});
}

std::string phrase_status(float phase, float delay_start) {
  const char* state = phrase_view_admits(phase, delay_start) ? "ADMITTING" : "CLOSED";
  // Written as a negated comparison so that NaN counts as unavailable along with negative values.
  if (!(phase >= 0.0f))
    return fmt::format("PHRASE CLOCK UNAVAILABLE \u00b7 {} \u00b7 START {:.0f}%", state, percent(delay_start));
  return fmt::format("PHRASE {:.0f}%  \u00b7  {}  \u00b7  START {:.0f}%", percent(phase), state, percent(delay_start));
}

gui::Response echo_phrase_view(gui::Ui& ui, const WaveformCapture& capture, float phase, float delay_start,
                               PhraseViewStorage& storage) {
  const auto [rect, response] = ui.allocate_exact_size(ui.available_size(), gui::Sense::hover());
  gui::Response r = response;
  r.on_hover_text(kPhraseViewHoverText);
  // Leaving here saves the snapshot copy and all the painting when the view is out of sight, while
  // the hover response is still returned.
  if (!ui.is_rect_visible(rect)) return r;

  // The range below is computed even when the capture gives no copy. Clearing first keeps the last
  // frame's samples from setting the scale in that case.
  storage.snapshot.fill(core::WaveformFrame{});
  const bool live = waveform_capture_snapshot(capture, storage.snapshot);
  const std::span<const core::WaveformFrame> frames(storage.snapshot);
  const float scale = phrase_view_range(frames);

  const float x0 = rect.left();
  const float x1 = rect.right();
  const float y0 = rect.top();
  const float y1 = rect.bottom();
  const float w = rect.width();
  const float h = rect.height();
  const gui::Vec2 c{(x0 + x1) / 2.0f, y0 + 0.77f * h};
  const gui::Vec2 radii{0.46f * w, 0.115f * h};
  // Positions are fractions of the height, so the parts keep their order at any size. At h = 400
  // the plot covers 60 to 300, the floor is centred at 308 and the strip lies between 370 and 380.
  const gui::Rect plot = gui::Rect::from_ltrb(x0 + 0.04f * w, y0 + 0.15f * h, x1 - 0.04f * w, y0 + 0.75f * h);
  const float zero_y = plot.center().y;
  const float strip_top = y0 + 0.925f * h;
  const float strip_bottom = y0 + 0.95f * h;
  const float ys = (strip_top + strip_bottom) / 2.0f;
  const core::Color accent = ui.visuals().selection.stroke.color;
  gui::Painter p = ui.painter_at(rect);
  std::vector<gui::Vec2>& pts = storage.points;

  // The floor: five layered ellipses, four rising rings and a ring of dots.
  struct Layer {
    float dy, f, width;
  };
  for (const Layer l :
       {Layer{15, 0.08f, 9}, Layer{12, 0.2f, 1}, Layer{5, 0.13f, 7}, Layer{0, 0.18f, 10}, Layer{0, 0.85f, 1.6f}}) {
    ellipse({c.x, c.y + l.dy}, radii, pts);
    p.line(pts, gui::Stroke(l.width, accent.scaled(l.f)));
  }
  // The rings sit 42, 91, 140 and 189 px above the floor's centre and narrow to 1, 0.88, 0.76 and
  // 0.64 of its width. The rise is in pixels, so on a low view they climb further up relative to
  // the plot.
  for (int i = 0; i < 4; ++i) {
    const float fi = static_cast<float>(i);
    ellipse({c.x, c.y - (42.0f + 49.0f * fi)}, {(1.0f - 0.12f * fi) * radii.x, 1.05f * radii.y}, pts);
    p.line(pts, gui::Stroke(0.7f, accent.scaled(0.07f)));
  }
  for (int i = 0; i < 48; ++i) {
    const float a = static_cast<float>(i) * 2.0f * kPi / 48.0f;
    const gui::Vec2 dot{c.x + 0.92f * radii.x * std::cos(a), c.y + 0.96f * radii.y * std::sin(a)};
    p.circle_filled(dot, 0.5f, accent.scaled(0.24f));
  }

  // Zero line and range labels.
  p.line_segment({plot.left(), zero_y}, {plot.right(), zero_y}, gui::Stroke(0.7f, accent.scaled(0.25f)));
  const gui::FontId small = gui::FontId::proportional(11.0f);
  p.text({plot.left() + 3.0f, plot.top()}, gui::Align2::left_top(), fmt::format("+{:.3f} FS", scale), small,
         kPhraseLabelGrey);
  p.text({plot.left() + 3.0f, plot.bottom()}, gui::Align2::left_bottom(), fmt::format("\u2212{:.3f} FS", scale), small,
         kPhraseLabelGrey);

  if (live) {
    // Projection planes of ten intervals' output peaks.
    for (int k = 0; k < 10; ++k) {
      // Integer bounds split the snapshot without gaps: 0 to 204, 204 to 409, 409 to 614 and so
      // on, up to 2048.
      const std::size_t from = 2048u * static_cast<std::size_t>(k) / 10u;
      const std::size_t to = 2048u * static_cast<std::size_t>(k + 1) / 10u;
      float peak = 0.0f;
      for (std::size_t j = from; j < to; ++j) {
        peak = std::fmax(peak, std::fabs(frames[j].output_left));
        peak = std::fmax(peak, std::fabs(frames[j].output_right));
      }
      // A peak equal to the scale reaches 0.8 of the plot's height. The negated test below drops
      // planes of half a pixel or less, and a NaN height as well.
      const float height = peak / scale * plot.height() * 0.8f;
      if (!(height > 0.5f)) continue;
      const float x = plot.left() + (static_cast<float>(k) + 0.5f) / 10.0f * plot.width();
      // t runs from -1 at the floor's left end to 1 at its right, which shifts the base from 13 px
      // above the centre to 13 px below. The quad's right side is drawn 13 px higher than its
      // left, so the plane looks turned.
      const float t = std::clamp((x - c.x) / radii.x, -1.0f, 1.0f);
      const float yb = c.y + 13.0f * t;
      const gui::Vec2 quad[4] = {
          {x - 14.0f, yb}, {x - 14.0f, yb - height}, {x + 15.0f, yb - height - 13.0f}, {x + 15.0f, yb - 13.0f}};
      p.convex_polygon(quad, accent.scaled(0.035f), gui::Stroke(0.8f, accent.scaled(0.24f)));
    }
    gui::Painter traces = p.with_clip_rect(rect);
    // Inputs and differences of both channels go first, so that neither channel's output is
    // covered by the other's input. Each trace is stroked before pts is refilled.
    for (int ch = 0; ch < 2; ++ch) {
      trace_points(frames, eq::HistorySource::Input, ch, plot, scale, pts);
      traces.line(pts, gui::Stroke(1.2f, kPhraseInputTrace));
      trace_points(frames, eq::HistorySource::Difference, ch, plot, scale, pts);
      traces.line(pts, gui::Stroke(1.2f, kPhraseDifferenceTrace));
    }
    for (int ch = 0; ch < 2; ++ch) {
      trace_points(frames, eq::HistorySource::Output, ch, plot, scale, pts);
      output_trace(traces, pts, zero_y, ch == 0 ? accent : kPhraseRightOutput, storage.mesh);
    }
  }

  p.text({c.x, y0 + 13.0f}, gui::Align2::center_center(), phrase_view_title(capture.sample_rate(), scale),
         gui::FontId::proportional(12.0f), kPhraseLabelGrey);

  // The phrase strip: the track, the admitting part from Delay Start on, the Delay Start tick.
  const float xd = plot.left() + delay_start * plot.width();
  p.line_segment({plot.left(), ys}, {plot.right(), ys}, gui::Stroke(3.0f, kPhraseStripTrack));
  p.line_segment({xd, ys}, {plot.right(), ys}, gui::Stroke(3.0f, accent.scaled(0.48f)));
  p.line_segment({xd, strip_top - 3.0f}, {xd, strip_bottom + 3.0f}, gui::Stroke(1.5f, kPhraseClosed));

  const bool admitting = phrase_view_admits(phase, delay_start);
  const core::Color state = admitting ? kPhraseAdmitting : kPhraseClosed;
  // No position means no marker. The clamp keeps a phase above 1 at the plot's right edge, though
  // the status text shows the unclamped percentage.
  if (phase >= 0.0f) {
    const float x = plot.left() + std::clamp(phase, 0.0f, 1.0f) * plot.width();
    // Strokes go from wide and faint to narrow and strong, which builds a glow around the line.
    for (const auto& [width, opacity] : {std::pair{14.0f, 0.06f}, std::pair{5.0f, 0.18f}, std::pair{1.3f, 0.9f}})
      p.line_segment({x, y0 + 35.0f}, {x, c.y + radii.y}, gui::Stroke(width, state.scaled(opacity)));
    // The colour is premultiplied, so its channels must be scaled along with the alpha. The
    // callers pass matching pairs: 0.06 of 255 is about 15, and 0.3 of 255 about 77.
    const auto rgb = [&state](float k, std::uint8_t alpha) {
      return core::Color::from_rgba_premultiplied(static_cast<std::uint8_t>(state.r * k),
                                                  static_cast<std::uint8_t>(state.g * k),
                                                  static_cast<std::uint8_t>(state.b * k), alpha);
    };
    p.circle_filled({x, zero_y}, 19.0f, rgb(0.06f, 15));
    p.circle_filled({x, zero_y}, 11.0f, rgb(0.3f, 77));
    p.circle_stroke({x, zero_y}, 11.0f, gui::Stroke(1.2f, state));
    p.circle_filled({x, ys}, 5.0f, state);
  }
  p.text({c.x, y1 - 2.0f}, gui::Align2::center_bottom(), phrase_status(phase, delay_start),
         gui::FontId::proportional(12.0f), admitting ? accent : kPhraseLabelGrey);

  if (!live)
    p.text(plot.center(), gui::Align2::center_center(), kAcquiringLiveAudio, gui::FontId::proportional(17.0f),
           kPhraseLabelGrey);
  return r;
}

}  // namespace brimholt::echo
