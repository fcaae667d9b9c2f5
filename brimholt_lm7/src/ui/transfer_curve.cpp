/*
 * Draws the compressor's static law and lets the pointer move its threshold. One linear mapping
 * ties it together: position turns a level into a fraction of the axis, curve_x and curve_y turn
 * that into pixels, and curve_threshold_at goes back from a pixel to a level. The view draws first
 * and handles the pointer afterwards, so an edit made in one frame reaches the marker and the
 * curve in the next.
 */
#include "brimholt_lm7/src/ui/transfer_curve.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "brimholt_bx4/src/shared/compressor_history_view.h"
#include "brimholt_core/src/design/palette.h"
#include "brimholt_core/src/design/plot_grid.h"
#include "brimholt_lm7/src/dsp/clean_comp/static_gain.h"

namespace brimholt::lm7 {

namespace {

constexpr float kInsetLeft = 38.0f;
constexpr float kInsetTop = 9.0f;
constexpr float kInsetRight = 14.0f;
constexpr float kInsetBottom = 25.0f;
constexpr float kScaleWidth = 0.5f;
constexpr float kUnityWidth = 0.8f;
constexpr float kCurveWidth = 2.0f;
constexpr float kMarkerWidth = 1.4f;
constexpr float kMarkerRadius = 4.0f;
constexpr float kScaleTextSize = 9.0f;
// Must equal the distance from kCurveFloorDb to 0 dBFS, because position divides by it and
// curve_threshold_at multiplies by it.
constexpr float kSpanDb = 80.0f;

// Not clamped: -80 gives 0, -20 gives 0.75 and 0 gives 1, while levels outside the scale fall
// below 0 or above 1.
float position(float db) { return (db - kCurveFloorDb) / kSpanDb; }

}  // namespace

gui::Rect transfer_curve_area(gui::Rect plot) {
  return gui::Rect::from_ltrb(plot.left() + kInsetLeft, plot.top() + kInsetTop, plot.right() - kInsetRight,
                              plot.bottom() - kInsetBottom);
}

float curve_x(gui::Rect area, float db) { return area.left() + position(db) * area.width(); }
// Pixel y grows downwards, so the level is measured up from the bottom edge.
float curve_y(gui::Rect area, float db) { return area.bottom() - position(db) * area.height(); }

std::vector<gui::Vec2> transfer_curve_points(gui::Rect area, float threshold_db, float ratio, float knee_db,
                                             bool expand) {
  std::vector<gui::Vec2> points;
  points.reserve(kCurvePointCount);
  // A ratio below 1 is drawn as 1, the unity line. std::fmax also yields 1 for a NaN ratio.
  const float r = std::fmax(ratio, 1.0f);
  for (int i = 0; i < kCurvePointCount; ++i) {
    const float in = kCurveFloorDb + 0.25f * static_cast<float>(i);
    // The law returns a gain in dB, which is added to the input. For threshold -20, ratio 4 and
    // knee 6, an input of -17 gets -2.25 dB and lands at -19.25.
    const float out = in + static_gain_db(in, threshold_db, r, knee_db, expand);
    points.push_back({curve_x(area, in), curve_y(area, out)});
  }
  return points;
}

float curve_threshold_at(gui::Rect area, float x) {
  // Inverse of curve_x, with the result held on the scale so that a drag past either edge stops at
  // -80 or 0.
  return std::clamp(kCurveFloorDb + kSpanDb * (x - area.left()) / area.width(), kCurveFloorDb, 0.0f);
}

gui::Response transfer_curve_view(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter) {
  ui.label(gui::RichText(kCurveCaption).small());
  // A low card still gets kCurveMinHeight, so the plot may reach beyond the room available.
  gui::Response plot = ui.allocate_response({ui.available_width(), std::max(ui.available_height(), kCurveMinHeight)},
                                            gui::Sense::click_and_drag());
  const gui::Rect rect = plot.rect;
  const gui::Rect area = transfer_curve_area(rect);

  const float threshold = params.threshold.value();
  // Only painting is skipped when the plot is out of view; the gesture handling below still runs.
  if (ui.is_rect_visible(rect)) {
    gui::Painter painter = ui.painter_at(rect);
    core::plot_grid(painter, rect);
    const gui::FontId font = gui::FontId::monospace(kScaleTextSize);
    for (float v : {-80.0f, -60.0f, -40.0f, -20.0f, 0.0f}) {
      const float x = curve_x(area, v);
      const float y = curve_y(area, v);
      painter.line_segment({x, area.top()}, {x, area.bottom()}, {kScaleWidth, core::palette::kGridLine});
      painter.line_segment({area.left(), y}, {area.right(), y}, {kScaleWidth, core::palette::kGridLine});
      const std::string text = fmt::format("{:.0f}", v);
      painter.text({x, area.bottom() + 4.0f}, gui::Align2::center_top(), text, font, core::palette::kMutedText);
      painter.text({area.left() - 5.0f, y}, gui::Align2::right_center(), text, font, core::palette::kMutedText);
    }
    // Both axes carry the same scale, so output equal to input is the plain diagonal.
    painter.line_segment({area.left(), area.bottom()}, {area.right(), area.top()},
                         {kUnityWidth, core::palette::kMutedText});

    const gui::Color32 accent = ui.visuals().selection.stroke.color;
    // Detection mode 2 is the Expand entry and selects the expansion law; the other modes share
    // the compression law.
    const auto points = transfer_curve_points(area, threshold, params.ratio.value(), params.knee.value(),
                                              params.detection_mode.value() == 2);
    // The points are not clamped, so an expander's curve can run out through the bottom. Clipping
    // to the area keeps it off the scale's figures.
    gui::Painter curve = painter.with_clip_rect(area);
    curve.line(points, {accent.a == 0 ? 0.0f : kCurveWidth, accent});

    const float tx = curve_x(area, threshold);
    painter.line_segment({tx, area.top()}, {tx, area.bottom()}, {kMarkerWidth, bx4::kHistoryGuideColor});
    painter.circle_filled({tx, curve_y(area, threshold)}, kMarkerRadius, bx4::kHistoryGuideColor);
  }

  // One gesture per click or drag; only the horizontal position counts.
  const bool click = plot.clicked();
  // A click passes through all three steps in this one frame, while a drag spreads them over
  // several. The order must stay begin, set, end. If there is no pointer position the value is
  // left alone, but begin and end still pair up.
  if (plot.drag_started() || click) setter.begin_set_parameter(params.threshold);
  if (plot.dragged() || click) {
    if (const auto p = plot.interact_pointer_pos()) {
      setter.set_parameter_normalized(params.threshold,
                                      params.threshold.preview_normalized(curve_threshold_at(area, p->x)));
    }
  }
  if (plot.drag_stopped() || click) setter.end_set_parameter(params.threshold);
  plot.on_hover_text(kCurveHover);
  return plot;
}

}  // namespace brimholt::lm7
