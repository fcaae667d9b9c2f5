// The instrument mesh: backdrop and dial builders, the cache and the painters.
#include "brimholt_core/src/design/instrument_mesh.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "brimholt_core/src/design/mesh_primitives.h"
#include "framework/gui/memory.h"

namespace brimholt::core {

namespace {

// Turns a small key of geometry, colours and a dial value into a triangle mesh and paints it
// through the GUI context's cache. The paint functions first reject what cannot be seen, then
// build a key, and the cache calls instrument_mesh for a key it does not hold. That picks the
// backdrop or dial builder, which appends layers from back to front, so the order of calls inside
// a builder is the stacking order. The look may depend on nothing outside the key, or a cached
// mesh would go stale.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFullSweep = 1.5f * kPi;
// How far a backdrop's mesh may reach outside its rectangle: the outer glow 14 points, the
// lamps of a large panel up to 44 points (their half height) beyond the corner offsets.
float backdrop_reach(gui::Rect rect, float corner_radius) {
  // The absolute value matters because a negative radius moves the bottom lamps outwards. A radius
  // of 20 gives 51.2 points; a non-finite one gives the largest float, so the clip test is not
  // decided by a NaN.
  if (!is_large_backdrop(rect)) return 14.0f;
  const float reach = 44.0f + 0.36f * std::fabs(corner_radius);
  return std::isfinite(reach) ? reach : std::numeric_limits<float>::max();
}

void build_backdrop(gui::Mesh& mesh, const InstrumentMeshKey& key) {
  const gui::Rect rect = key.rect;
  const float w = rect.width();
  const float h = rect.height();
  const float r = key.corner_radius;
  const Color first = Color::from_packed(key.first);
  const Color second = Color::from_packed(key.second);
  const bool large = is_large_backdrop(rect);
  if (large) {
    mesh.reserve(1300, 3900);
  } else {
    mesh.reserve(1100, 3300);
  }

  // 1. Outer glow.
  mesh_rounded_band(mesh, rect.expand(14.0f), rect.expand(6.0f), r + 14.0f, first, second, 0.035f);
  mesh_rounded_band(mesh, rect.expand(7.0f), rect.expand(2.0f), r + 7.0f, first, second, 0.11f);
  mesh_rounded_band(mesh, rect.expand(3.0f), rect, r + 3.0f, first, second, 0.25f);

  // 2. Panel fill: a fan from the centre, darker towards the bottom of the rim.
  const float fill_radius = std::fmax(std::fmin(std::fmin(r, w * 0.5f), h * 0.5f), 0.0f);
  const auto rim = rounded_rect_points(rect, fill_radius);
  // The rim vertices must follow the centre directly, since the triangles below address them as
  // centre + 1 + i.
  const std::uint32_t centre = mesh.add_vertex(rect.center(), Color::from_rgb(5, 9, 16));
  for (const gui::Vec2 p : rim) {
    // Runs from 0 at the top edge to 1 at the bottom, taking the rim colour from (16, 22, 35) to
    // (4, 8, 14). The clamp also turns the NaN of a zero-height panel into 0.
    const float t = std::fmin(std::fmax((p.y - rect.top()) / h, 0.0f), 1.0f);
    mesh.add_vertex(p, Color::from_rgb(channel_u8(16.0f - 12.0f * t), channel_u8(22.0f - 14.0f * t),
                                       channel_u8(35.0f - 21.0f * t)));
  }
  const auto n = static_cast<std::uint32_t>(rim.size());
  // The modulo closes the fan: the last rim point is joined to the first one at centre + 1.
  for (std::uint32_t i = 0; i < n; ++i) mesh.add_triangle(centre, centre + 1 + i, centre + 1 + (i + 1) % n);

  // 3. Rim lines.
  mesh_rounded_band(mesh, rect, rect.shrink(1.4f), r, first, second, 0.95f);
  // The corner radius shrinks with the inset so the lines stay parallel to the rim, and stops at
  // 0: radius 4 gives 1.5 here and 0 for the next line.
  mesh_rounded_band(mesh, rect.shrink(2.5f), rect.shrink(3.2f), std::fmax(r - 2.5f, 0.0f), first, second, 0.16f);
  mesh_rounded_band(mesh, rect.shrink(6.0f), rect.shrink(6.6f), std::fmax(r - 6.0f, 0.0f), first, second, 0.07f);

  // 4. Lamps on large panels: a wide soft glow and a bright narrow core at each position.
  if (large) {
    const Color core = Color::from_rgba_unmultiplied(215, 231, 255, 210);
    // The left lamps take the second colour and the right ones the first. backdrop_reach depends
    // on these offsets and on the half height of 44, so change them together.
    const struct {
      gui::Vec2 at;
      Color color;
    } lamps[4] = {
        {{rect.left() + 1.0f, rect.top() + 0.26f * h}, second},
        {{rect.left() + 0.36f * r, rect.bottom() - 0.22f * r}, second},
        {{rect.right() - 0.36f * r, rect.bottom() - 0.22f * r}, first},
        {{rect.right() - 1.0f, rect.top() + 0.22f * h}, first},
    };
    for (const auto& lamp : lamps) {
      mesh_glow_ellipse(mesh, lamp.at, 21.0f, 44.0f, with_alpha(lamp.color, 81));
      // Added after the wide glow so that the core lies on top of it.
      mesh_glow_ellipse(mesh, lamp.at, 2.5f, 16.0f, core);
    }
  }
}

// Sizes here are fractions of the width, so the key's rectangle is expected to be square. At width
// 100 the widest layer, the outer halo, has radius 47.7 and stays within the half width of 50,
// which lets paint_dial clip against the bare rectangle.
void build_dial(gui::Mesh& mesh, const InstrumentMeshKey& key) {
  mesh.reserve(1600, 4500);
  const gui::Vec2 c = key.rect.center();
  const float d = key.rect.width();
  const Color accent = Color::from_packed(key.first);
  const Color second = Color::from_packed(key.second);
  const float v = std::fmin(std::fmax(key.value, 0.0f), 1.0f);  // NaN gives 0

  // 1. Shadow.
  mesh_disc(mesh, {c.x, c.y + 0.035f * d}, 0.43f * d, Color::BLACK, Color::from_rgba_unmultiplied(0, 0, 0, 190),
            Color::from_rgba_unmultiplied(0, 0, 0, 230));
  // 2. Track.
  mesh_arc_band(mesh, c, 0.401f * d, 0.449f * d, kFullSweep, Color::from_rgb(29, 40, 58), Color::from_rgb(35, 29, 54));
  // 3. Value arc: two soft halos and the opaque arc, accent at the start, second at the end.
  if (v > 0.0f) {
    // The full dial spans 270 degrees, so a value of 0.5 sweeps 135. The colour blend is fitted to
    // the current sweep, not to the whole track.
    const float sweep = v * kFullSweep;
    mesh_arc_band(mesh, c, 0.375f * d, 0.477f * d, sweep, with_alpha(accent, 12), with_alpha(second, 12));
    mesh_arc_band(mesh, c, 0.392f * d, 0.461f * d, sweep, with_alpha(accent, 33), with_alpha(second, 33));
    mesh_arc_band(mesh, c, 0.408f * d, 0.445f * d, sweep, with_alpha(accent, 255), with_alpha(second, 255));
  }
  // 4. Body and 5. face.
  mesh_disc(mesh, c, 0.365f * d, Color::from_rgb(5, 8, 13), Color::from_rgb(36, 45, 62), Color::from_rgb(5, 8, 14));
  mesh_disc(mesh, c, 0.337f * d, Color::from_rgb(4, 7, 12), Color::from_rgb(9, 14, 23), Color::from_rgb(3, 6, 11));
  // 6. Accent ring and 7. groove.
  mesh_arc_band(mesh, c, 0.345f * d, 0.354f * d, kFullSweep, with_alpha(accent, 102), with_alpha(second, 114));
  mesh_arc_band(mesh, c, 0.315f * d, 0.321f * d, kFullSweep, Color::from_rgb(28, 34, 47), Color::from_rgb(11, 14, 22));
}

void paint_cached(const gui::Painter& painter, const InstrumentMeshKey& key) {
  gui::Painter p = painter;
  p.mesh(cached_instrument_mesh(p.context(), key));
}

}  // namespace

// Fields a backdrop does not use are set to fixed values, so equal inputs give equal keys and
// share one mesh.
InstrumentMeshKey InstrumentMeshKey::backdrop(gui::Rect rect, float corner_radius, Color first, Color second) {
  return {rect, corner_radius, first.to_packed(), second.to_packed(), 0.0f, false};
}

// The value is stored unclamped and limited only in build_dial, so 1.2 and 1.5 look alike but
// occupy separate cache entries.
InstrumentMeshKey InstrumentMeshKey::dial(gui::Rect rect, float value, Color accent, Color second) {
  return {rect, 0.0f, accent.to_packed(), second.to_packed(), value, true};
}

// Bitwise comparison also tells 0.0 from -0.0, which costs at most a second identical mesh. A
// field added to the key must be compared here, or two different looks would share one mesh.
bool InstrumentMeshKey::operator==(const InstrumentMeshKey& o) const {
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  return bits(rect.min.x) == bits(o.rect.min.x) && bits(rect.min.y) == bits(o.rect.min.y) &&
         bits(rect.max.x) == bits(o.rect.max.x) && bits(rect.max.y) == bits(o.rect.max.y) &&
         bits(corner_radius) == bits(o.corner_radius) && first == o.first && second == o.second &&
         bits(value) == bits(o.value) && is_dial == o.is_dial;
}

// Both limits are strict, so a panel of 1200 by 700 is not large. Builder and clip test both ask
// this function, which keeps lamps and reach in agreement.
bool is_large_backdrop(gui::Rect rect) { return rect.width() > 1200.0f && rect.height() > 650.0f; }

gui::Mesh instrument_mesh(const InstrumentMeshKey& key) {
  gui::Mesh mesh;
  if (key.is_dial) {
    build_dial(mesh, key);
  } else {
    build_backdrop(mesh, key);
  }
  return mesh;
}

std::shared_ptr<const gui::Mesh> cached_instrument_mesh(gui::Context& ctx, const InstrumentMeshKey& key) {
  return ctx.memory().cached<gui::Mesh>(key, [](const InstrumentMeshKey& k) { return instrument_mesh(k); });
}

void paint_backdrop(const gui::Painter& painter, gui::Rect rect, float corner_radius, Color first, Color second) {
  // Empty rectangles are dropped before the reach is computed or a key is built, so they add
  // nothing to the cache.
  if (!rect.is_positive() || !painter.is_visible()) return;
  // The clip is tested against the expanded rectangle because glow and lamps can show while the
  // panel itself is scrolled out of view.
  if (!painter.clip_rect().intersects(rect.expand(backdrop_reach(rect, corner_radius)))) return;
  paint_cached(painter, InstrumentMeshKey::backdrop(rect, corner_radius, first, second));
}

void paint_dial(const gui::Painter& painter, gui::Rect rect, float value, Color accent, Color second) {
  if (!rect.is_positive() || !painter.is_visible() || !painter.clip_rect().intersects(rect)) return;
  paint_cached(painter, InstrumentMeshKey::dial(rect, value, accent, second));
}

}  // namespace brimholt::core

// Uses the same bit patterns as operator==, as equal keys must hash alike; hashing a field that
// equality ignores would break that.
std::size_t std::hash<brimholt::core::InstrumentMeshKey>::operator()(
    const brimholt::core::InstrumentMeshKey& key) const noexcept {
  const auto bits = [](float f) { return static_cast<std::size_t>(std::bit_cast<std::uint32_t>(f)); };
  std::size_t h = bits(key.rect.min.x);
  h = brimholt::gui::hash_combine(h, bits(key.rect.min.y));
  h = brimholt::gui::hash_combine(h, bits(key.rect.max.x));
  h = brimholt::gui::hash_combine(h, bits(key.rect.max.y));
  h = brimholt::gui::hash_combine(h, bits(key.corner_radius));
  h = brimholt::gui::hash_combine(h, key.first);
  h = brimholt::gui::hash_combine(h, key.second);
  h = brimholt::gui::hash_combine(h, bits(key.value));
  return brimholt::gui::hash_combine(h, key.is_dial ? 1u : 0u);
}
