// The optical leveller's gain-reduction meter: a beige analogue face with a curved 0 to 40 dB
// scale, a needle with 300 ms ballistics and a numeric readout. It is fed the gain-reduction
// cell once per frame and keeps the needle's position (one float, dB of reduction) in the GUI
// memory under the UI's id with the meter's id text, so the needle glides although the cell
// changes only once per audio block. A new editor starts with the needle at the value.
// [gui thread]
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::op6 {

inline constexpr float kNeedleFullScaleDb = 40.0f;
inline constexpr float kNeedleBallisticsSeconds = 0.3f;
inline constexpr float kNeedleLongestStep = 0.1f;  // s: a stalled GUI moves the needle no further
inline constexpr float kNeedleMinWidth = 100.0f;
inline constexpr float kNeedleMinHeight = 90.0f;
inline constexpr float kNeedleLargeFontWidth = 300.0f;  // from this width on, the larger fonts
inline constexpr float kNeedleTicks[] = {0.0f, 1.0f, 3.0f, 5.0f, 10.0f, 20.0f, 40.0f};
inline constexpr std::string_view kNeedleHover =
    "Linked detector gain reduction before makeup and parallel mix; 300 ms needle ballistics.";

// The reduction shown for a cell value in dB: clamp(-value, 0, 40) (a positive value reads 0).
float needle_reduction(float value_db);
// The needle one frame on: previous + (target - previous) * (1 - e^(-dt / 0.3)), dt clamped to
// 0.1 s; with no previous position the needle snaps to the target.
float needle_step(std::optional<float> previous, float target, float dt);
// The angle of x dB of reduction in rad (screen y grows downwards): -0.49 - 2.16 sqrt(x / 40).
float needle_angle(float reduction_db);
// The pivot of the meter in `rect`: its horizontal centre, 15 px above its bottom.
gui::Vec2 needle_pivot(gui::Rect rect);
// The point at x dB of reduction and radius fraction f about `pivot` (0.42 of the width and 0.68
// of the height of `rect` at f = 1).
gui::Vec2 needle_point(gui::Vec2 pivot, gui::Rect rect, float reduction_db, float f);
// The points at i x 0.5 dB for i = first .. end - 1 (the scale arc: 0, 81, 1).
std::vector<gui::Vec2> needle_scale_points(gui::Vec2 pivot, gui::Rect rect, float f, int first, int end);
// The meter's size for the space it gets: width max(min(available, preferred), 100) (a NaN
// preferred width takes the available width), height max(preferred, 90).
gui::Vec2 needle_meter_size(float available_width, float preferred_width, float preferred_height);

// One meter at the layout's cursor (hover sensing only) for the cell value `value_db`.
void gain_reduction_needle_meter(gui::Ui& ui, std::string_view id_text, float value_db, float preferred_width,
                                 float preferred_height);

}  // namespace brimholt::op6
