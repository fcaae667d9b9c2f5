/*
 * Turns a level into a needle position and paints the dial around it. A value passes through
 * dial_position (0 to 1 on the scale), dial_angle (radians) and dial_point (screen position); the
 * arc, the ticks and the needle share that path, so they stay aligned when the scale law changes.
 * The printed readout bypasses it and shows the unclamped value.
 */
#include "brimholt_bx4/src/widgets/meter_dial.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_core/src/design/plot_grid.h"

namespace brimholt::bx4 {

namespace {

constexpr gui::Color32 kDialInk = gui::Color32::from_rgb(0xd3, 0xdb, 0xe6);
constexpr float kPivotLift = 12.0f;
// The radii are in units of the reference drawing and get multiplied by sx and sy. The pivot lift,
// needle width and pivot dot are used as plain pixels and do not grow with the dial.
constexpr float kArcRadius = 89.0f;
constexpr float kTickInner = 82.0f;
constexpr float kLabelRadius = 71.0f;
constexpr float kNeedleLength = 82.0f;
constexpr float kNeedleWidth = 2.4f;
constexpr float kPivotDot = 4.0f;
constexpr std::array<float, 7> kUnsignedTicks{-48.0f, -36.0f, -24.0f, -18.0f, -12.0f, -6.0f, 0.0f};
// Under the square-root law these spread out near zero: -1 dB already sits at sqrt(1/30), about
// 0.18 of the sweep.
constexpr std::array<float, 7> kSignedTicks{0.0f, -1.0f, -3.0f, -6.0f, -12.0f, -20.0f, -30.0f};
constexpr std::string_view kUnsignedHover =
    "Measured stereo mean-square level with 300 ms ballistics, in dBFS. Not peak level, LUFS or a calibrated "
    "analog hardware voltage.";
constexpr std::string_view kSignedHover =
    "Signed linked VCA gain change before makeup and parallel Mix. Zero means no compression.";

}  // namespace

float dial_position(float value_db, bool is_signed) {
  // Clamping comes before the root, so a positive value, whose quotient is negative, ends at 0
  // instead of giving NaN. For -7.5 dB the quotient is 0.25 and the position 0.5.
  if (is_signed) return std::sqrt(std::clamp(value_db / -30.0f, 0.0f, 1.0f));
  return std::clamp((value_db + 48.0f) / 48.0f, 0.0f, 1.0f);
}

float dial_angle(float value_db, bool is_signed) {
  return kDialSweep * dial_position(value_db, is_signed) + kDialSweepStart;
}

gui::Vec2 dial_point(gui::Vec2 pivot, float sx, float sy, float radius, float theta) {
  // With y pointing down, the negative angles of the sweep lie above the pivot. Unequal sx and sy
  // turn the circle into an ellipse that fills the space.
  return {pivot.x + sx * radius * std::cos(theta), pivot.y + sy * radius * std::sin(theta)};
}

std::array<gui::Vec2, kDialArcPoints> dial_arc_points(gui::Vec2 pivot, float sx, float sy, bool is_signed) {
  std::array<gui::Vec2, kDialArcPoints> points;
  const float last = static_cast<float>(kDialArcPoints - 1);
  for (std::size_t i = 0; i < kDialArcPoints; ++i) {
    const float f = static_cast<float>(i);
    // Steps evenly in dB, from 0 to -30 or from -48 to 0. On the signed scale the points are
    // therefore wide apart at the left and close together at the right.
    const float value = is_signed ? f * -30.0f / last : f * 48.0f / last - 48.0f;
    points[i] = dial_point(pivot, sx, sy, kArcRadius, dial_angle(value, is_signed));
  }
  return points;
}

std::string dial_readout(float value_db, bool is_signed) {
  return fmt::format("{:+.1f} {}", value_db, is_signed ? "dB" : "dBFS");
}

void meter_dial(gui::Ui& ui, std::string_view title, float value_db, bool is_signed) {
  // Space is claimed and the hover text attached before the visibility test, so a dial scrolled
  // out of view still holds its place in the layout.
  gui::Response r = ui.allocate_response({ui.available_width(), std::min(ui.available_height(), kDialMaxHeight)},
                                         gui::Sense::hover());
  r.on_hover_text(is_signed ? kSignedHover : kUnsignedHover);
  const gui::Rect rect = r.rect;
  if (!ui.is_rect_visible(rect)) return;
  gui::Painter painter = ui.painter_at(rect);
  const float sx = rect.width() / kDialReferenceWidth;
  const float sy = rect.height() / kDialReferenceHeight;
  core::plot_grid(painter, rect);
  const gui::Vec2 pivot{(rect.left() + rect.right()) / 2.0f, rect.bottom() - kPivotLift};

  const auto arc = dial_arc_points(pivot, sx, sy, is_signed);
  painter.line(arc, {1.0f, kDialInk});
  const gui::FontId tick_font = gui::FontId::monospace(11.0f * sx);
  // Both tables need the same length, since the conditional has to yield one array type.
  for (float tick : is_signed ? kSignedTicks : kUnsignedTicks) {
    const float theta = dial_angle(tick, is_signed);
    painter.line_segment(dial_point(pivot, sx, sy, kArcRadius, theta), dial_point(pivot, sx, sy, kTickInner, theta),
                         {1.0f, kDialInk});
    painter.text(dial_point(pivot, sx, sy, kLabelRadius, theta), gui::Align2::center_center(),
                 fmt::format("{:.0f}", tick), tick_font, kDialInk);
  }
  const gui::Color32 accent = ui.visuals().selection.stroke.color;
  painter.line_segment(pivot, dial_point(pivot, sx, sy, kNeedleLength, dial_angle(value_db, is_signed)),
                       {kNeedleWidth, accent});
  // Painted after the needle so that the dot covers its base.
  painter.circle_filled(pivot, kPivotDot, kDialInk);
  painter.text({pivot.x, rect.top() + 7.0f}, gui::Align2::center_top(), title, gui::FontId::proportional(15.0f * sx),
               kDialInk);
  painter.text({rect.right() - 8.0f, rect.bottom() - 7.0f}, gui::Align2::right_bottom(),
               dial_readout(value_db, is_signed), gui::FontId::monospace(12.0f * sx), kDialInk);
}

}  // namespace brimholt::bx4
