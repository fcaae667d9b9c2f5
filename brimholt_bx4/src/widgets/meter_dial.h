// The bus compressor's needle dial: one level (input or output RMS in dBFS, or the signed
// gain change in dB) on an analogue-style arc of a 220 x 130 reference drawing scaled to the
// space it gets. It draws the value it is given each frame (no ballistics, no state).
// [gui thread]
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "framework/gui/geometry.h"
#include "framework/gui/ui.h"

namespace brimholt::bx4 {

inline constexpr float kDialReferenceWidth = 220.0f;
inline constexpr float kDialReferenceHeight = 130.0f;
inline constexpr float kDialMaxHeight = 340.0f;
inline constexpr float kDialSweepStart = -2.65f;  // rad, screen coordinates (y down)
inline constexpr float kDialSweep = 2.16f;
inline constexpr std::size_t kDialArcPoints = 81;

// Position 0..1 on the scale: the unsigned law is linear over -48..0 dBFS, the signed law a
// square root over 0..-30 dB. Values outside pin to the ends.
float dial_position(float value_db, bool is_signed);
// The needle's angle in rad: 2.16 * position - 2.65.
float dial_angle(float value_db, bool is_signed);
// The point at reference radius `radius` and angle `theta` about the pivot.
gui::Vec2 dial_point(gui::Vec2 pivot, float sx, float sy, float radius, float theta);
// The 81 points of the arc at radius 89 (spaced by the scale law).
std::array<gui::Vec2, kDialArcPoints> dial_arc_points(gui::Vec2 pivot, float sx, float sy, bool is_signed);
// The readout: the value with its sign and one decimal, and "dBFS" or "dB".
std::string dial_readout(float value_db, bool is_signed);

// One dial in the space the layout offers (full width, at most 340 px high) with its hover text.
void meter_dial(gui::Ui& ui, std::string_view title, float value_db, bool is_signed);

}  // namespace brimholt::bx4
