// Procedural triangle-mesh primitives of the instrument look (backdrops, header and footer
// bands, knob dials): discs, arc bands, glow ellipses and tinted rounded bands, appended to a
// GUI mesh. Angles are radians in screen coordinates (y grows downwards): 0 points right,
// pi/2 down. Vertex colours are premultiplied.
// [any thread] Pure geometry; allocates only by growing the mesh's vectors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"

namespace brimholt::core {

// Points per quarter-circle corner and per rounded rectangle (four corners).
inline constexpr std::size_t kCornerPoints = 18;
inline constexpr std::size_t kRoundedRectPoints = 4 * kCornerPoints;

// The outline of a rounded rectangle of corner radius `radius` (used as given): four corners
// in the order top-left, top-right, bottom-right, bottom-left, each an arc of 90 degrees in 18
// points, clockwise on screen.
std::array<gui::Vec2, kRoundedRectPoints> rounded_rect_points(gui::Rect rect, float radius);

// A channel value clamped to [0, 255] and truncated; NaN gives 0.
std::uint8_t channel_u8(float value);

// Per-channel interpolation of two premultiplied colours, alpha included (t in [0, 1]),
// rounded to the nearest step.
Color lerp_color(Color from, Color to, float t);

// The straight red, green and blue of `c` with the unmultiplied alpha `alpha`, premultiplied.
Color with_alpha(Color c, std::uint8_t alpha);

// A centre vertex and 97 rim vertices at angles i * 2pi / 96 (i = 0..96); a rim vertex's
// colour runs from `top` to `bottom` by t = (sin(angle) + 1) / 2; 96 triangles.
void mesh_disc(gui::Mesh& mesh, gui::Vec2 centre, float radius, Color centre_color, Color top, Color bottom);

// For i = 0..96, l = i / 96, angle = 3pi/4 + sweep * l: an inner and an outer vertex coloured
// from `start` to `end` by l; 96 quads. A sweep of 1.5pi runs from the lower left clockwise
// over the top to the lower right.
void mesh_arc_band(gui::Mesh& mesh, gui::Vec2 centre, float inner_radius, float outer_radius, float sweep, Color start,
                   Color end);

// A centre vertex in `color` and 33 fully transparent rim vertices at angles i * 2pi / 32;
// 32 triangles.
void mesh_glow_ellipse(gui::Mesh& mesh, gui::Vec2 centre, float radius_x, float radius_y, Color color);

// The band between an outer and an inner rounded rectangle: 72 samples of an outer and an
// inner vertex joined into quads. The outer corner radius is min(radius, half width, half
// height), the inner one radius less half the width difference, clamped to [0, half its
// shorter side]. Each sample's colour comes from its outer vertex: `second` at the left edge
// running to `first` at the right, more opaque towards the sides (scaled by `intensity`) and
// tinted towards a pale blue towards the top and bottom.
void mesh_rounded_band(gui::Mesh& mesh, gui::Rect outer, gui::Rect inner, float radius, Color first, Color second,
                       float intensity);

}  // namespace brimholt::core
