/*
 * Turns the gain-reduction cell's negative dB value into a gliding needle on a curved scale. On
 * each frame the value is clamped to a positive reduction, moved towards by needle_step from the
 * position kept in GUI memory, and stored back before anything is drawn. Arc, ticks, numbers and
 * needle all get their places from needle_point, with the same pivot and rectangle, so a change to
 * the angle law or the radii moves them together.
 */
#include "brimholt_op6/src/widgets/gain_reduction_needle_meter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/instrument_mesh.h"
#include "framework/gui/color.h"
#include "framework/gui/painter.h"

namespace brimholt::op6 {

namespace {

constexpr float kCardRadius = 17.0f;
constexpr float kFaceInset = 7.0f;
constexpr float kFaceRadius = 11.0f;
constexpr float kPivotLift = 15.0f;
constexpr float kRadiusX = 0.42f;
constexpr float kRadiusY = 0.68f;
constexpr float kTickInner = 0.92f;
constexpr float kLabelRadius = 0.78f;
constexpr float kNeedleRadius = 0.9f;
constexpr float kReadoutTop = 13.0f;
// At 0.5 dB per point, 81 points span 80 steps, or 0 to 40 dB; a different full scale or step
// needs a different count.
constexpr int kArcPoints = 81;

constexpr gui::Color32 kFace = gui::Color32::from_packed(0xff94b0bbu);
constexpr gui::Color32 kFaceEdge = gui::Color32::from_packed(0xff2e3e45u);
constexpr gui::Color32 kArc = gui::Color32::from_packed(0xa614191au);
constexpr gui::Color32 kInk = gui::Color32::from_packed(0xff1f2628u);
constexpr gui::Color32 kHotTick = gui::Color32::from_packed(0xff222b8eu);
constexpr gui::Color32 kNeedle = gui::Color32::from_packed(0xff171c4du);

}  // namespace

// Adding +0 turns the -0 of an open cell into 0, so the readout never shows "-0.0".
float needle_reduction(float value_db) { return std::clamp(-value_db, 0.0f, kNeedleFullScaleDb) + 0.0f; }

// The remaining distance decays exponentially with time, so two half-length steps land where one
// whole step does and the glide does not depend on the frame rate, up to the step limit.
float needle_step(std::optional<float> previous, float target, float dt) {
  if (!previous) return target;
  const float step = std::min(dt, kNeedleLongestStep);
  return *previous + (target - *previous) * (1.0f - std::exp(-step / kNeedleBallisticsSeconds));
}

// The square root spreads out small reductions: 10 dB, a quarter of the scale, gives sqrt(0.25) =
// 0.5 and so half the sweep, -1.57 rad or nearly straight up. The argument must not be negative,
// which needle_reduction ensures.
float needle_angle(float reduction_db) { return -0.49f - 2.16f * std::sqrt(reduction_db / kNeedleFullScaleDb); }

gui::Vec2 needle_pivot(gui::Rect rect) { return {(rect.left() + rect.right()) / 2.0f, rect.bottom() - kPivotLift}; }

gui::Vec2 needle_point(gui::Vec2 pivot, gui::Rect rect, float reduction_db, float f) {
  const float theta = needle_angle(reduction_db);
  // Width and height scale separately, so the scale is part of an ellipse. In a 380 x 146 px meter
  // with its pivot at (190, 131), 10 dB at f = 1 lies near (190.1, 31.7).
  return pivot +
         gui::Vec2{std::cos(theta) * rect.width() * kRadiusX * f, std::sin(theta) * rect.height() * kRadiusY * f};
}

std::vector<gui::Vec2> needle_scale_points(gui::Vec2 pivot, gui::Rect rect, float f, int first, int end) {
  std::vector<gui::Vec2> points;
  for (int i = first; i < end; ++i) points.push_back(needle_point(pivot, rect, static_cast<float>(i) * 0.5f, f));
  return points;
}

gui::Vec2 needle_meter_size(float available_width, float preferred_width, float preferred_height) {
  const float wanted = std::isnan(preferred_width) ? available_width : std::min(available_width, preferred_width);
  // The minimum is applied last and beats the available width: with 40 px available the meter is
  // still 100 px wide.
  return {std::max(wanted, kNeedleMinWidth), std::max(preferred_height, kNeedleMinHeight)};
}

void gain_reduction_needle_meter(gui::Ui& ui, std::string_view id_text, float value_db, float preferred_width,
                                 float preferred_height) {
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  const float target = needle_reduction(value_db);
  // Two meters under the same UI need different id texts, or they would share one stored needle.
  const gui::Id id = ui.id().with(id_text);
  const float needle = needle_step(ui.memory().get<float>(id), target, ui.input().dt());
  // Stored before the visibility test below, so the needle keeps following its value while the
  // meter is scrolled out of view.
  ui.memory().insert<float>(id, needle);

  auto [q, response] = ui.allocate_exact_size(
      needle_meter_size(ui.available_width(), preferred_width, preferred_height), gui::Sense::hover());
  response.on_hover_text(kNeedleHover);
  if (!ui.is_rect_visible(q)) return;
  gui::Painter painter = ui.painter_at(q);
  core::panel_surface(painter, q, kCardRadius, accent, accent);
  const gui::Rect face = q.shrink(kFaceInset);
  painter.rect_filled(face, kFaceRadius, kFace);
  painter.rect_stroke(face, kFaceRadius, {1.0f, kFaceEdge});  // drawn on the face's inner pixels

  const gui::Vec2 pivot = needle_pivot(q);
  painter.line(needle_scale_points(pivot, q, 1.0f, 0, kArcPoints), {1.0f, kArc});
  const bool large = q.width() >= kNeedleLargeFontWidth;
  const gui::FontId label_font = gui::FontId::proportional(large ? 13.0f : 10.0f);
  for (float x : kNeedleTicks) {
    // Ticks run inwards from the arc to 0.92 of its radius; those at 20 and 40 dB take the hot
    // colour.
    painter.line_segment(needle_point(pivot, q, x, 1.0f), needle_point(pivot, q, x, kTickInner),
                         {1.0f, x >= 20.0f ? kHotTick : kInk});
    painter.text(needle_point(pivot, q, x, kLabelRadius), gui::Align2::center_center(), fmt::format("{:.0f}", x),
                 label_font, kInk);
  }
  painter.line_segment(pivot, needle_point(pivot, q, needle, kNeedleRadius), {1.7f, kNeedle});
  // Drawn after the needle so that the hub covers its lower end.
  painter.circle_filled(pivot, 4.5f, kInk);
  // The number shows the smoothed needle position, not the target, so it agrees with the needle
  // during a glide.
  painter.text({pivot.x, q.top() + kReadoutTop}, gui::Align2::center_top(),
               fmt::format("GAIN REDUCTION   {:.1f} dB", needle), gui::FontId::proportional(large ? 14.0f : 11.0f),
               kInk);
}

}  // namespace brimholt::op6
