// The instrument mesh: the procedurally built look of the editor backdrop, the header and
// footer bands and the knob dials, as one triangle mesh per key, cached in the GUI context's
// frame cache so a mesh is built once per distinct key and reused while it is asked for.
// [gui thread] for the painters and the cache; the builder is pure ([any thread]).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "brimholt_core/src/design/color.h"
#include "framework/gui/context.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"

namespace brimholt::core {

// What a mesh is built from. Keys compare and hash by their bits, so a NaN field still finds
// its cached mesh.
struct InstrumentMeshKey {
  gui::Rect rect;              // left, top, right, bottom
  float corner_radius = 0.0f;  // the backdrop's size parameter; 0 for a dial
  std::uint32_t first = 0;     // packed colours (red in the lowest byte)
  std::uint32_t second = 0;
  float value = 0.0f;  // the dial's normalised value; 0 for a backdrop
  bool is_dial = false;

  static InstrumentMeshKey backdrop(gui::Rect rect, float corner_radius, Color first, Color second);
  static InstrumentMeshKey dial(gui::Rect rect, float value, Color accent, Color second);

  bool operator==(const InstrumentMeshKey& other) const;
};

// A backdrop is "large" (it gets four lamps) when wider than 1200 and taller than 650.
bool is_large_backdrop(gui::Rect rect);

// Builds the mesh of a key: the backdrop (outer glow, gradient panel fill, rim lines and, on a
// large panel, four lamps) or the dial (shadow, track, value arc, body, face, accent ring,
// groove). Capacity is reserved up front.
gui::Mesh instrument_mesh(const InstrumentMeshKey& key);

// The mesh of a key from the context's frame cache, built with `instrument_mesh` when the key
// is new.
std::shared_ptr<const gui::Mesh> cached_instrument_mesh(gui::Context& ctx, const InstrumentMeshKey& key);

// Paints the backdrop mesh of (rect, corner radius, first, second) as one mesh shape. Draws
// nothing for an empty or inverted rectangle, an invisible painter, or a backdrop wholly
// outside the painter's clip.
void paint_backdrop(const gui::Painter& painter, gui::Rect rect, float corner_radius, Color first, Color second);
// The same painter under the names the product panels use for their cards.
inline void paint_card(const gui::Painter& painter, gui::Rect rect, float corner_radius, Color first, Color second) {
  paint_backdrop(painter, rect, corner_radius, first, second);
}
inline void panel_surface(const gui::Painter& painter, gui::Rect rect, float corner_radius, Color first, Color second) {
  paint_backdrop(painter, rect, corner_radius, first, second);
}

// Paints the dial mesh of a knob's square: value in [0, 1], accent at the arc's start and
// `second` at its current end. Draws nothing for an empty or inverted rectangle, an invisible
// painter, or a square wholly outside the painter's clip.
void paint_dial(const gui::Painter& painter, gui::Rect rect, float value, Color accent, Color second);

}  // namespace brimholt::core

template <>
struct std::hash<brimholt::core::InstrumentMeshKey> {
  std::size_t operator()(const brimholt::core::InstrumentMeshKey& key) const noexcept;
};
