// The INPUT -> OUTPUT CURVE card: the static law of the detailed compressor (compressor or
// downward expander, with its knee) on -80 .. 0 dBFS along both axes, with the unity line,
// the amber threshold marker, and a click or horizontal drag that sets the threshold. Timing,
// makeup and the parallel mix are not drawn. Read from the parameters' current values.
// [gui thread] Stateless: the gesture is the toolkit's drag state of the plot.
#pragma once

#include <vector>

#include "brimholt_lm7/src/lib/lm7_params.h"
#include "framework/gui/geometry.h"
#include "framework/gui/response.h"
#include "framework/gui/ui.h"
#include "framework/plugin/gui_context.h"

namespace brimholt::lm7 {

inline constexpr float kCurveMinHeight = 155.0f;
inline constexpr float kCurveFloorDb = -80.0f;
inline constexpr int kCurvePointCount = 321;  // every 0.25 dB from -80 to 0

inline constexpr std::string_view kCurveCaption =
    "Static detector transfer \u00b7 before timing, makeup and parallel Mix \u00b7 drag amber threshold";
inline constexpr std::string_view kCurveHover =
    "Horizontal: detector input dBFS. Vertical: gain-reduced level dBFS. Peak and 10 ms RMS share this static "
    "compression law; Expand uses the actual downward-expansion law. Dragging edits the same Threshold parameter as "
    "its knob and host automation.";

// The plot area inside the allocated rectangle: 38 px in on the left, 9 at the top, 14 on
// the right and 25 at the bottom (room for the scale's figures).
gui::Rect transfer_curve_area(gui::Rect plot);

// Where level `db` lies along the plot area's axes (0 dBFS at the right and the top).
float curve_x(gui::Rect area, float db);
float curve_y(gui::Rect area, float db);

// The curve's points for the input levels -80, -79.75 .. 0 dBFS, unclamped.
std::vector<gui::Vec2> transfer_curve_points(gui::Rect area, float threshold_db, float ratio, float knee_db,
                                             bool expand);

// The threshold a pointer at x sets: its level along the horizontal axis, within -80 .. 0.
float curve_threshold_at(gui::Rect area, float x);

// The card's contents: caption, plot, gesture and hover text; the response is the plot's.
gui::Response transfer_curve_view(gui::Ui& ui, const Lm7Params& params, const plugin::ParamSetter& setter);

}  // namespace brimholt::lm7
