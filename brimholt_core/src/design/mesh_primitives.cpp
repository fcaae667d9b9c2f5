// Triangle-mesh primitives of the instrument look.
#include "brimholt_core/src/design/mesh_primitives.h"

#include <cmath>
#include <numbers>

namespace brimholt::core {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// Clamped to [0, 1]; NaN gives 0.
float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// The corner radius of a rounded rectangle: at most half its width and half its height, never
// negative; NaN gives the largest that fits.
float fitted_radius(float radius, gui::Rect r) {
  return std::fmax(std::fmin(std::fmin(radius, r.width() * 0.5f), r.height() * 0.5f), 0.0f);
}

}  // namespace

std::uint8_t channel_u8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

std::array<gui::Vec2, kRoundedRectPoints> rounded_rect_points(gui::Rect rect, float radius) {
  const gui::Vec2 centres[4] = {
      {rect.left() + radius, rect.top() + radius},
      {rect.right() - radius, rect.top() + radius},
      {rect.right() - radius, rect.bottom() - radius},
      {rect.left() + radius, rect.bottom() - radius},
  };
  // Start angles: the top-left corner sweeps from the left (pi) up to the top (1.5pi), and so on.
  const float starts[4] = {kPi, 1.5f * kPi, 0.0f, 0.5f * kPi};
  std::array<gui::Vec2, kRoundedRectPoints> points;
  std::size_t n = 0;
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < kCornerPoints; ++i) {
      const float a = starts[c] + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(kCornerPoints - 1);
      points[n++] = {centres[c].x + radius * std::cos(a), centres[c].y + radius * std::sin(a)};
    }
  }
  return points;
}

Color lerp_color(Color from, Color to, float t) {
  t = clamp01(t);
  const auto ch = [t](std::uint8_t a, std::uint8_t b) {
    return channel_u8(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t + 0.5f);
  };
  return {ch(from.r, to.r), ch(from.g, to.g), ch(from.b, to.b), ch(from.a, to.a)};
}

Color with_alpha(Color c, std::uint8_t alpha) {
  const auto s = c.to_straight();
  return Color::from_rgba_unmultiplied(s[0], s[1], s[2], alpha);
}

void mesh_disc(gui::Mesh& mesh, gui::Vec2 centre, float radius, Color centre_color, Color top, Color bottom) {
  constexpr std::uint32_t kSteps = 96;
  const std::uint32_t c = mesh.add_vertex(centre, centre_color);
  for (std::uint32_t i = 0; i <= kSteps; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(kSteps);
    const float t = clamp01((std::sin(a) + 1.0f) * 0.5f);
    mesh.add_vertex({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}, lerp_color(top, bottom, t));
  }
  for (std::uint32_t i = 0; i < kSteps; ++i) mesh.add_triangle(c, c + 1 + i, c + 2 + i);
}

void mesh_arc_band(gui::Mesh& mesh, gui::Vec2 centre, float inner_radius, float outer_radius, float sweep, Color start,
                   Color end) {
  constexpr std::uint32_t kSteps = 96;
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (std::uint32_t i = 0; i <= kSteps; ++i) {
    const float l = static_cast<float>(i) / static_cast<float>(kSteps);
    const float a = 0.75f * kPi + sweep * l;
    const gui::Vec2 dir{std::cos(a), std::sin(a)};
    const Color col = lerp_color(start, end, l);
    mesh.add_vertex(centre + dir * inner_radius, col);
    mesh.add_vertex(centre + dir * outer_radius, col);
  }
  for (std::uint32_t i = 0; i < kSteps; ++i) {
    const std::uint32_t in0 = base + 2 * i;
    const std::uint32_t out0 = in0 + 1;
    const std::uint32_t in1 = in0 + 2;
    const std::uint32_t out1 = in0 + 3;
    mesh.add_triangle(in0, out0, out1);
    mesh.add_triangle(in0, out1, in1);
  }
}

void mesh_glow_ellipse(gui::Mesh& mesh, gui::Vec2 centre, float radius_x, float radius_y, Color color) {
  constexpr std::uint32_t kSteps = 32;
  const std::uint32_t c = mesh.add_vertex(centre, color);
  for (std::uint32_t i = 0; i <= kSteps; ++i) {
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(kSteps);
    mesh.add_vertex({centre.x + radius_x * std::cos(a), centre.y + radius_y * std::sin(a)}, Color::TRANSPARENT);
  }
  for (std::uint32_t i = 0; i < kSteps; ++i) mesh.add_triangle(c, c + 1 + i, c + 2 + i);
}

void mesh_rounded_band(gui::Mesh& mesh, gui::Rect outer, gui::Rect inner, float radius, Color first, Color second,
                       float intensity) {
  constexpr float kTint[3] = {195.0f, 212.0f, 236.0f};
  const float outer_radius = fitted_radius(radius, outer);
  const float inner_limit = std::fmax(std::fmin(inner.width() * 0.5f, inner.height() * 0.5f), 0.0f);
  const float inner_radius = std::fmin(std::fmax(radius - (outer.width() - inner.width()) * 0.5f, 0.0f), inner_limit);
  const auto outer_points = rounded_rect_points(outer, outer_radius);
  const auto inner_points = rounded_rect_points(inner, inner_radius);
  const auto p = first.to_straight();
  const auto s = second.to_straight();

  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (std::size_t i = 0; i < kRoundedRectPoints; ++i) {
    const gui::Vec2 o = outer_points[i];
    const float x = clamp01((o.x - outer.left()) / outer.width());
    const float y = clamp01((o.y - outer.top()) / outer.height());
    const float side = 2.0f * std::fabs(x - 0.5f);
    const float alpha = clamp01((side * side * 0.76f + 0.24f) * intensity) * 255.0f;
    const float edge = 2.0f * std::fabs(y - 0.5f);
    const float edge2 = edge * edge;
    const float edge4 = edge2 * edge2;
    const float tint = clamp01(edge4 * edge4 * 0.35f);
    std::uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      const float b = static_cast<float>(s[c]) + (static_cast<float>(p[c]) - static_cast<float>(s[c])) * x;
      rgb[c] = channel_u8(b + (kTint[c] - b) * tint);
    }
    const Color col = Color::from_rgba_unmultiplied(rgb[0], rgb[1], rgb[2], channel_u8(alpha));
    mesh.add_vertex(o, col);
    mesh.add_vertex(inner_points[i], col);
  }
  for (std::uint32_t i = 0; i < kRoundedRectPoints; ++i) {
    const std::uint32_t j = (i + 1) % static_cast<std::uint32_t>(kRoundedRectPoints);
    const std::uint32_t o0 = base + 2 * i;
    const std::uint32_t i0 = o0 + 1;
    const std::uint32_t o1 = base + 2 * j;
    const std::uint32_t i1 = o1 + 1;
    mesh.add_triangle(o0, o1, i1);
    mesh.add_triangle(o0, i1, i0);
  }
}

}  // namespace brimholt::core
