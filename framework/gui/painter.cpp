#include "framework/gui/painter.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "framework/gui/context.h"

namespace brimholt::gui {

namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }

// The toolkit's 16-bit indices address at most this many vertices per draw call.
constexpr std::size_t kMaxChunkVertices = 65535;

}  // namespace

Painter::Painter(Context& ctx, ImDrawList* draw_list, Rect clip) : ctx_(&ctx), draw_list_(draw_list), clip_(clip) {}

Painter Painter::with_clip_rect(Rect rect) const {
  Painter p = *this;
  p.clip_ = clip_.intersect(rect);
  p.reach_ = reach_.intersect(rect);
  return p;
}

Color32 Painter::fade(Color32 c) const { return opacity_ >= 1.0f ? c : c.scaled(opacity_); }

bool Painter::logging() const { return ctx_->paint_logging(); }

void Painter::record(PaintRecord r) const {
  r.clip = clip_;
  r.reach = reach_;
  r.layer = layer_;
  ctx_->record_paint(std::move(r));
}

void Painter::log_shape(PaintRecord::Kind kind, std::span<const Vec2> points, bool closed, Color32 fill,
                        Stroke stroke) const {
  if (!logging()) return;
  PaintRecord r;
  r.kind = kind;
  r.points.assign(points.begin(), points.end());
  r.closed = closed;
  r.fill = fill;
  r.stroke = stroke;
  record(std::move(r));
}

void Painter::push_clip() const { draw_list_->PushClipRect(im(clip_.min), im(clip_.max), false); }
void Painter::pop_clip() const { draw_list_->PopClipRect(); }

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) {
  const Vec2 ends[2] = {a, b};
  log_shape(PaintRecord::Kind::Line, ends, false, {}, stroke);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !stroke.is_visible()) return;
  push_clip();
  draw_list_->AddLine(im(a), im(b), to_straight_packed(stroke.color), stroke.width);
  pop_clip();
}

void Painter::line(std::span<const Vec2> points, Stroke stroke) {
  log_shape(PaintRecord::Kind::Path, points, false, {}, stroke);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !stroke.is_visible() || points.size() < 2) return;
  push_clip();
  draw_list_->AddPolyline(reinterpret_cast<const ImVec2*>(points.data()), static_cast<int>(points.size()),
                          to_straight_packed(stroke.color), ImDrawFlags_None, stroke.width);
  pop_clip();
}

void Painter::closed_line(std::span<const Vec2> points, Stroke stroke) {
  log_shape(PaintRecord::Kind::Path, points, true, {}, stroke);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !stroke.is_visible() || points.size() < 2) return;
  push_clip();
  draw_list_->AddPolyline(reinterpret_cast<const ImVec2*>(points.data()), static_cast<int>(points.size()),
                          to_straight_packed(stroke.color), ImDrawFlags_Closed, stroke.width);
  pop_clip();
}

void Painter::convex_polygon(std::span<const Vec2> points, Color32 fill, Stroke stroke) {
  log_shape(PaintRecord::Kind::Path, points, true, fill, stroke);
  fill = fade(fill);
  stroke.color = fade(stroke.color);
  if (!is_visible() || points.size() < 3) return;
  push_clip();
  const auto* pts = reinterpret_cast<const ImVec2*>(points.data());
  if (!fill.is_invisible())
    draw_list_->AddConvexPolyFilled(pts, static_cast<int>(points.size()), to_straight_packed(fill));
  if (stroke.is_visible())
    draw_list_->AddPolyline(pts, static_cast<int>(points.size()), to_straight_packed(stroke.color), ImDrawFlags_Closed,
                            stroke.width);
  pop_clip();
}

void Painter::cubic_bezier(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, Stroke stroke) {
  const Vec2 control[4] = {p0, p1, p2, p3};
  log_shape(PaintRecord::Kind::Bezier, control, false, {}, stroke);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !stroke.is_visible()) return;
  push_clip();
  draw_list_->AddBezierCubic(im(p0), im(p1), im(p2), im(p3), to_straight_packed(stroke.color), stroke.width, 0);
  pop_clip();
}

void Painter::circle(Vec2 center, float radius, Color32 fill, Stroke stroke) {
  if (logging()) {
    PaintRecord r;
    r.kind = PaintRecord::Kind::Circle;
    r.points = {center};
    r.radius = radius;
    r.rect = Rect::from_center_size(center, Vec2::splat(2.0f * radius));
    r.fill = fill;
    r.stroke = stroke;
    record(std::move(r));
  }
  fill = fade(fill);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !(radius > 0.0f)) return;
  push_clip();
  if (!fill.is_invisible()) draw_list_->AddCircleFilled(im(center), radius, to_straight_packed(fill), 0);
  if (stroke.is_visible()) draw_list_->AddCircle(im(center), radius, to_straight_packed(stroke.color), 0, stroke.width);
  pop_clip();
}

void Painter::rect(Rect r, float rounding, Color32 fill, Stroke stroke) {
  if (logging()) {
    PaintRecord rec;
    rec.kind = PaintRecord::Kind::Rect;
    rec.rect = r;
    rec.rounding = rounding;
    rec.fill = fill;
    rec.stroke = stroke;
    record(std::move(rec));
  }
  fill = fade(fill);
  stroke.color = fade(stroke.color);
  if (!is_visible() || !r.is_finite_non_negative()) return;
  rounding = std::max(0.0f, std::min(rounding, std::min(r.width(), r.height()) * 0.5f));
  if (!std::isfinite(rounding)) rounding = 0.0f;
  push_clip();
  if (!fill.is_invisible()) draw_list_->AddRectFilled(im(r.min), im(r.max), to_straight_packed(fill), rounding);
  if (stroke.is_visible())
    draw_list_->AddRect(im(r.min), im(r.max), to_straight_packed(stroke.color), rounding, ImDrawFlags_None,
                        stroke.width);
  pop_clip();
}

void Painter::mesh(const Mesh& m) {
  if (logging()) {
    PaintRecord r;
    r.kind = PaintRecord::Kind::Mesh;
    Rect bounds = Rect::nothing();
    for (const MeshVertex& v : m.vertices) bounds = bounds.union_with({v.pos, v.pos});
    r.rect = bounds;
    r.vertex_count = m.vertices.size();
    r.index_count = m.indices.size();
    record(std::move(r));
  }
  if (!is_visible() || m.indices.size() < 3 || m.vertices.empty()) return;
  const std::size_t nv = m.vertices.size();
  const std::size_t ni = m.indices.size() - m.indices.size() % 3;

  // Straight-alpha vertex colours. A fully transparent vertex takes the colour of an
  // opaque neighbour so that edges fade out instead of darkening towards black.
  std::vector<ImU32> colors(nv, 0);
  std::vector<bool> has_colour(nv, false);
  for (std::size_t i = 0; i < nv; ++i) {
    const Color32 c = fade(m.vertices[i].color);
    if (c.a != 0) {
      colors[i] = to_straight_packed(c);
      has_colour[i] = true;
    }
  }
  for (std::size_t t = 0; t < ni; t += 3) {
    const std::uint32_t tri[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
    if (tri[0] >= nv || tri[1] >= nv || tri[2] >= nv) continue;
    for (const std::uint32_t v : tri) {
      if (has_colour[v] || colors[v] != 0) continue;
      for (const std::uint32_t o : tri) {
        if (has_colour[o]) {
          colors[v] = colors[o] & 0x00FFFFFFu;
          break;
        }
      }
    }
  }

  const ImVec2 uv = draw_list_->_Data->TexUvWhitePixel;
  push_clip();
  if (nv <= kMaxChunkVertices) {
    draw_list_->PrimReserve(static_cast<int>(ni), static_cast<int>(nv));
    const auto base = static_cast<ImDrawIdx>(draw_list_->_VtxCurrentIdx);
    for (std::size_t i = 0; i < nv; ++i) {
      draw_list_->_VtxWritePtr[0].pos = im(m.vertices[i].pos);
      draw_list_->_VtxWritePtr[0].uv = uv;
      draw_list_->_VtxWritePtr[0].col = colors[i];
      ++draw_list_->_VtxWritePtr;
    }
    for (std::size_t i = 0; i < ni; ++i) {
      const std::uint32_t idx = m.indices[i] < nv ? m.indices[i] : 0;
      *draw_list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + idx);
    }
    draw_list_->_VtxCurrentIdx += static_cast<unsigned int>(nv);
  } else {
    // Large mesh: emit chunks of whole triangles whose vertices fit 16-bit indices.
    std::vector<std::int32_t> remap(nv, -1);
    std::vector<std::uint32_t> chunk_vertices;
    std::vector<std::uint32_t> chunk_indices;
    const auto flush = [&] {
      if (chunk_indices.empty()) return;
      draw_list_->PrimReserve(static_cast<int>(chunk_indices.size()), static_cast<int>(chunk_vertices.size()));
      const auto base = static_cast<ImDrawIdx>(draw_list_->_VtxCurrentIdx);
      for (const std::uint32_t v : chunk_vertices) {
        draw_list_->_VtxWritePtr[0].pos = im(m.vertices[v].pos);
        draw_list_->_VtxWritePtr[0].uv = uv;
        draw_list_->_VtxWritePtr[0].col = colors[v];
        ++draw_list_->_VtxWritePtr;
      }
      for (const std::uint32_t i : chunk_indices) *draw_list_->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + i);
      draw_list_->_VtxCurrentIdx += static_cast<unsigned int>(chunk_vertices.size());
      for (const std::uint32_t v : chunk_vertices) remap[v] = -1;
      chunk_vertices.clear();
      chunk_indices.clear();
    };
    for (std::size_t t = 0; t < ni; t += 3) {
      std::uint32_t tri[3] = {m.indices[t], m.indices[t + 1], m.indices[t + 2]};
      for (auto& v : tri)
        if (v >= nv) v = 0;
      std::size_t fresh = 0;
      for (const auto v : tri)
        if (remap[v] < 0) ++fresh;
      if (chunk_vertices.size() + fresh > kMaxChunkVertices) flush();
      for (const auto v : tri) {
        if (remap[v] < 0) {
          remap[v] = static_cast<std::int32_t>(chunk_vertices.size());
          chunk_vertices.push_back(v);
        }
        chunk_indices.push_back(static_cast<std::uint32_t>(remap[v]));
      }
    }
    flush();
  }
  pop_clip();
}

Vec2 Painter::text_size(std::string_view text, const FontId& font, float wrap_width) const {
  return ctx_->fonts().text_size(text, font, wrap_width);
}

Rect Painter::text(Vec2 pos, Align2 anchor, std::string_view text, const FontId& font, Color32 color) {
  const Rect r = anchor.anchor_size(pos, text_size(text, font));
  return text_wrapped(r.min, text, font, color, -1.0f);
}

Rect Painter::text_wrapped(Vec2 pos, std::string_view text, const FontId& font, Color32 color, float wrap_width) {
  const Vec2 size = text_size(text, font, wrap_width);
  const Rect r = Rect::from_min_size(pos, size);
  if (logging()) {
    PaintRecord rec;
    rec.kind = PaintRecord::Kind::Text;
    rec.rect = r;
    rec.text = std::string(text);
    rec.font = font;
    rec.text_color = color;
    record(std::move(rec));
  }
  color = fade(color);
  if (!is_visible() || color.is_invisible() || text.empty()) return r;
  const FontSystem::Pick pick = ctx_->fonts().pick(font);
  if (!pick.font) return r;
  push_clip();
  draw_list_->AddText(pick.font, font.size, im(pos), to_straight_packed(color), text.data(), text.data() + text.size(),
                      wrap_width > 0.0f ? wrap_width : 0.0f);
  pop_clip();
  return r;
}

}  // namespace brimholt::gui
