// Painting into a UI's layer: lines, open and closed paths, cubic Bézier curves, circles,
// rounded rectangles, triangle meshes and text with an anchor, all clipped to the painter's
// clip rectangle. Colours are premultiplied (`Color32`); a colour with alpha 0 or a stroke
// of width 0 draws nothing. Meshes of any size are drawn (split where the toolkit's 16-bit
// indices need it). [gui thread] A painter is valid for the frame it was made in.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gui/color.h"
#include "framework/gui/fonts.h"
#include "framework/gui/geometry.h"

struct ImDrawList;

namespace brimholt::gui {

class Context;

// A triangle mesh on the blank (white) texture: vertex colours are premultiplied.
struct MeshVertex {
  Vec2 pos;
  Color32 color;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle

  void reserve(std::size_t vertex_count, std::size_t index_count) {
    vertices.reserve(vertex_count);
    indices.reserve(index_count);
  }
  std::uint32_t add_vertex(Vec2 pos, Color32 color) {
    vertices.push_back({pos, color});
    return static_cast<std::uint32_t>(vertices.size() - 1);
  }
  void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
  }
  bool empty() const { return indices.empty(); }
};

// What painters drew this frame, recorded when the context's paint log is on (the
// headless GUI harness turns it on to find texts and shapes).
struct PaintRecord {
  enum class Kind : std::uint8_t { Line, Path, Bezier, Circle, Rect, Mesh, Text };
  Kind kind = Kind::Line;
  std::vector<Vec2> points;  // Line: 2; Path: the points; Bezier: 4 control points
  bool closed = false;       // Path
  Rect rect;                 // Rect; Circle: bounding box; Text: the text's rect; Mesh: bounds
  float radius = 0.0f;       // Circle
  float rounding = 0.0f;     // Rect
  Color32 fill;
  Stroke stroke;
  std::string text;    // Text
  FontId font;         // Text
  Color32 text_color;  // Text
  Rect clip;
  // Where the painted item can be seen at all: the clip of its own widget or panel, grown in
  // a direction its panel scrolls (what lies outside is lost, not merely scrolled away).
  Rect reach;
  std::uint32_t layer = 0;       // the toolkit root window it was drawn in (0: none)
  std::size_t vertex_count = 0;  // Mesh
  std::size_t index_count = 0;   // Mesh
};

class Painter {
 public:
  // `draw_list` is the toolkit's list of the layer (a window's or an overlay's); owned by
  // the toolkit, valid for the frame.
  Painter(Context& ctx, ImDrawList* draw_list, Rect clip);

  Context& context() const { return *ctx_; }
  Rect clip_rect() const { return clip_; }
  void set_clip_rect(Rect clip) { clip_ = clip; }
  // What the paint log records as the region the painted items can be seen in (see
  // PaintRecord::reach) and the layer they go to; the UI that makes the painter sets them.
  Rect reach_rect() const { return reach_; }
  void set_reach(Rect reach, std::uint32_t layer) {
    reach_ = reach;
    layer_ = layer;
  }
  // A painter for the same layer clipped to the intersection with `rect`.
  Painter with_clip_rect(Rect rect) const;
  // False when the clip rectangle is empty: nothing would show.
  bool is_visible() const { return clip_.is_positive() && draw_list_ != nullptr; }
  // Colours are multiplied by this opacity (disabled UIs draw faded).
  void set_opacity(float opacity) { opacity_ = opacity; }
  float opacity() const { return opacity_; }

  // ---- shapes
  void line_segment(Vec2 a, Vec2 b, Stroke stroke);
  // An open polyline through the points.
  void line(std::span<const Vec2> points, Stroke stroke);
  // A closed outline through the points (the last joined to the first).
  void closed_line(std::span<const Vec2> points, Stroke stroke);
  // A filled convex polygon with an optional outline.
  void convex_polygon(std::span<const Vec2> points, Color32 fill, Stroke stroke);
  // A cubic Bézier curve from p0 to p3 with control points p1 and p2; not filled.
  void cubic_bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Stroke stroke);
  void circle(Vec2 center, float radius, Color32 fill, Stroke stroke);
  void circle_filled(Vec2 center, float radius, Color32 fill) { circle(center, radius, fill, {}); }
  void circle_stroke(Vec2 center, float radius, Stroke stroke) { circle(center, radius, {}, stroke); }
  // A rectangle with corner radius `rounding` (clamped to half the shorter side).
  void rect(Rect r, float rounding, Color32 fill, Stroke stroke);
  void rect_filled(Rect r, float rounding, Color32 fill) { rect(r, rounding, fill, {}); }
  void rect_stroke(Rect r, float rounding, Stroke stroke) { rect(r, rounding, {}, stroke); }
  void mesh(const Mesh& mesh);
  void mesh(const std::shared_ptr<const Mesh>& mesh) {
    if (mesh) this->mesh(*mesh);
  }

  // ---- text
  // Draws one line of text (or several, split at '\n') anchored at `pos`; returns its rect.
  Rect text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font, Color32 color);
  // Draws text with its top-left corner at `pos`, wrapped to `wrap_width` (<= 0: no wrap).
  Rect text_wrapped(Vec2 pos, std::string_view text, const FontId& font, Color32 color, float wrap_width);
  // Size of text as `text` / `text_wrapped` would draw it.
  Vec2 text_size(std::string_view text, const FontId& font, float wrap_width = -1.0f) const;

 private:
  Color32 fade(Color32 c) const;
  void record(PaintRecord r) const;
  void log_shape(PaintRecord::Kind kind, std::span<const Vec2> points, bool closed, Color32 fill, Stroke stroke) const;
  bool logging() const;
  void push_clip() const;
  void pop_clip() const;

  Context* ctx_;
  ImDrawList* draw_list_;
  Rect clip_;
  Rect reach_ = Rect::everything();
  std::uint32_t layer_ = 0;
  float opacity_ = 1.0f;
};

}  // namespace brimholt::gui
