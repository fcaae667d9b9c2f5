// Points, rectangles, margins and alignment in logical points (screen y grows downwards).
// [any thread] Plain values.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace brimholt::gui {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float vx, float vy) : x(vx), y(vy) {}
  static constexpr Vec2 splat(float v) { return {v, v}; }

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float f) const { return {x * f, y * f}; }
  constexpr Vec2 operator/(float f) const { return {x / f, y / f}; }
  constexpr Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float length_sq() const { return x * x + y * y; }
  constexpr Vec2 min(Vec2 o) const { return {std::min(x, o.x), std::min(y, o.y)}; }
  constexpr Vec2 max(Vec2 o) const { return {std::max(x, o.x), std::max(y, o.y)}; }
};

// An axis-aligned rectangle from min (left, top) to max (right, bottom). A rectangle with
// min > max on an axis is empty; `nothing()` is the empty start of a union.
struct Rect {
  Vec2 min;
  Vec2 max;

  constexpr Rect() = default;
  constexpr Rect(Vec2 mn, Vec2 mx) : min(mn), max(mx) {}
  static constexpr Rect from_min_max(Vec2 mn, Vec2 mx) { return {mn, mx}; }
  static constexpr Rect from_ltrb(float l, float t, float r, float b) { return {{l, t}, {r, b}}; }
  static constexpr Rect from_min_size(Vec2 mn, Vec2 size) { return {mn, mn + size}; }
  static constexpr Rect from_center_size(Vec2 c, Vec2 size) { return {c - size / 2.0f, c + size / 2.0f}; }
  static constexpr Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }

  constexpr float left() const { return min.x; }
  constexpr float top() const { return min.y; }
  constexpr float right() const { return max.x; }
  constexpr float bottom() const { return max.y; }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return max - min; }
  constexpr Vec2 center() const { return (min + max) / 2.0f; }
  constexpr Vec2 left_top() const { return min; }
  constexpr Vec2 right_top() const { return {max.x, min.y}; }
  constexpr Vec2 left_bottom() const { return {min.x, max.y}; }
  constexpr Vec2 right_bottom() const { return max; }

  // Strictly positive width and height.
  constexpr bool is_positive() const { return min.x < max.x && min.y < max.y; }
  // Non-negative width and height (a zero-size rectangle is not negative).
  constexpr bool is_finite_non_negative() const { return min.x <= max.x && min.y <= max.y; }
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  constexpr bool contains_rect(const Rect& r) const {
    return r.min.x >= min.x && r.min.y >= min.y && r.max.x <= max.x && r.max.y <= max.y;
  }
  constexpr bool intersects(const Rect& r) const {
    return min.x <= r.max.x && r.min.x <= max.x && min.y <= r.max.y && r.min.y <= max.y;
  }
  constexpr Rect intersect(const Rect& r) const { return {min.max(r.min), max.min(r.max)}; }
  constexpr Rect union_with(const Rect& r) const { return {min.min(r.min), max.max(r.max)}; }
  constexpr Rect expand(float amount) const { return {min - Vec2::splat(amount), max + Vec2::splat(amount)}; }
  constexpr Rect expand2(Vec2 amount) const { return {min - amount, max + amount}; }
  constexpr Rect shrink(float amount) const { return expand(-amount); }
  constexpr Rect shrink2(Vec2 amount) const { return expand2(-amount); }
  constexpr Rect translate(Vec2 d) const { return {min + d, max + d}; }
  constexpr bool operator==(const Rect&) const = default;
};

// Space around something: inner margins of a frame, outer margins, window margins.
struct Margin {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;

  static constexpr Margin same(float v) { return {v, v, v, v}; }
  static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
  constexpr Vec2 sum() const { return {left + right, top + bottom}; }
  constexpr Vec2 left_top() const { return {left, top}; }
  constexpr Vec2 right_bottom() const { return {right, bottom}; }
  constexpr Rect shrink_rect(const Rect& r) const { return {r.min + left_top(), r.max - right_bottom()}; }
  constexpr Rect expand_rect(const Rect& r) const { return {r.min - left_top(), r.max + right_bottom()}; }
  constexpr bool operator==(const Margin&) const = default;
};

// Alignment on one axis: left/top, centre, right/bottom.
enum class Align : unsigned char { Min, Center, Max };

// Alignment on both axes; used as the anchor of text and of rectangles placed at a point.
struct Align2 {
  Align x = Align::Min;
  Align y = Align::Min;

  static constexpr Align2 left_top() { return {Align::Min, Align::Min}; }
  static constexpr Align2 left_center() { return {Align::Min, Align::Center}; }
  static constexpr Align2 left_bottom() { return {Align::Min, Align::Max}; }
  static constexpr Align2 center_top() { return {Align::Center, Align::Min}; }
  static constexpr Align2 center_center() { return {Align::Center, Align::Center}; }
  static constexpr Align2 center_bottom() { return {Align::Center, Align::Max}; }
  static constexpr Align2 right_top() { return {Align::Max, Align::Min}; }
  static constexpr Align2 right_center() { return {Align::Max, Align::Center}; }
  static constexpr Align2 right_bottom() { return {Align::Max, Align::Max}; }

  // The rectangle of `size` whose anchor point is `pos`: left_top puts its top-left corner
  // at pos, center_center its centre, right_bottom its bottom-right corner.
  constexpr Rect anchor_size(Vec2 pos, Vec2 size) const {
    const float x0 = x == Align::Min ? pos.x : x == Align::Center ? pos.x - size.x / 2.0f : pos.x - size.x;
    const float y0 = y == Align::Min ? pos.y : y == Align::Center ? pos.y - size.y / 2.0f : pos.y - size.y;
    return Rect::from_min_size({x0, y0}, size);
  }
  // Places `size` inside `frame` by this alignment.
  constexpr Rect align_size_within_rect(Vec2 size, const Rect& frame) const {
    const float x0 = x == Align::Min      ? frame.min.x
                     : x == Align::Center ? frame.center().x - size.x / 2.0f
                                          : frame.max.x - size.x;
    const float y0 = y == Align::Min      ? frame.min.y
                     : y == Align::Center ? frame.center().y - size.y / 2.0f
                                          : frame.max.y - size.y;
    return Rect::from_min_size({x0, y0}, size);
  }
  constexpr bool operator==(const Align2&) const = default;
};

}  // namespace brimholt::gui
