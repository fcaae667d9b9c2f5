// The reference head of the stereo analyser's editor: a procedural head-and-shoulders
// sculpture with two ear discs, lit by fixed lights, over a dark disc with a glowing rim,
// three tilted orbit ellipses and a floor shadow. Dragging orbits it, a double-click brings
// back the frontal view. Nothing but the view angles and the widget's rectangle changes what
// it draws: no analysis value, meter or parameter reaches it.
//
// The model is built once. A frame whose rectangle, yaw and pitch equal the last rebuild's
// repaints the cached mesh; otherwise the vertices are rotated, projected, fitted into the
// rectangle and the triangles sorted farthest first into a new mesh whose storage is
// reserved up front. Colours are premultiplied. [gui thread]
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "framework/gui/color.h"
#include "framework/gui/geometry.h"
#include "framework/gui/painter.h"
#include "framework/gui/response.h"

namespace brimholt::scope {

inline constexpr std::string_view kHeadHoverText =
    "Anatomical reference sculpture, not an HRTF model or measured source position. Drag to orbit; double-click to "
    "restore the frontal view. The separate Stereo Meters card plots actual stereo samples with a labeled "
    "display-only auto scale.";
inline constexpr std::string_view kHeadOrbitId = "anatomical-orbit";

// The profile table's columns.
enum class ProfileColumn : std::uint8_t { Y = 0, HalfWidth = 1, Front = 2, Back = 3, Ridge = 4 };

// One value of the head profile: the Catmull-Rom spline through the keyframes around
// segment `segment` (0..29) at t in 0..1, limited to the range between rows segment and
// segment + 1.
float sample_profile(int segment, float t, ProfileColumn column);

// Appends one elliptical band of 160 quads between the ellipses (rx -+ width / 2, ry -+
// width / 2) over `sweep` radians, turned by `rotation`, coloured from cyan to violet around
// it; alpha 255 opaque, 0 invisible, otherwise straight alpha converted to premultiplied.
void ring_band(gui::Mesh& mesh, gui::Vec2 centre, float rx, float ry, float rotation, float sweep, float width,
               std::uint8_t alpha);

// The two scene colours blended per 8-bit channel (alpha included), rounded.
gui::Color32 scene_lerp(float t);

class WireframeHead {
 public:
  static constexpr std::size_t kVertexCount = 12130;
  static constexpr std::size_t kTriangleCount = 24060;
  static constexpr float kFrontYaw = -0.035f;
  static constexpr float kFrontPitch = -0.025f;
  static constexpr float kPitchLimit = 1.05f;
  static constexpr float kRadiansPerPoint = 0.009f;

  WireframeHead();

  // Applies the response's double-click or drag, attaches the hover text, and paints the
  // scene into the response's rectangle with `painter` (clipped to that rectangle).
  void show(gui::Painter& painter, gui::Response& response);

  // The interaction alone (double-click restores the frontal view, a drag orbits).
  void interact(bool double_clicked, bool dragged, gui::Vec2 drag_delta);
  // The mesh for this rectangle and view: the cached one when nothing changed.
  const std::shared_ptr<const gui::Mesh>& mesh_for(gui::Rect rect);

  float yaw() const { return yaw_; }
  float pitch() const { return pitch_; }
  void set_view(float yaw, float pitch) {
    yaw_ = yaw;
    pitch_ = pitch;
  }
  std::uint64_t rebuilds() const { return rebuilds_; }

  const std::vector<std::array<float, 3>>& vertices() const { return vertices_; }
  const std::vector<std::array<float, 3>>& normals() const { return normals_; }
  const std::vector<std::array<std::uint32_t, 3>>& triangles() const { return triangles_; }
  const std::vector<std::uint32_t>& draw_order() const { return order_; }
  // Rotated positions and screen positions of the last rebuild.
  const std::vector<std::array<float, 3>>& rotated() const { return rotated_; }
  const std::vector<gui::Vec2>& screen() const { return screen_; }

 private:
  void rebuild(gui::Rect rect);

  std::vector<std::array<float, 3>> vertices_;
  std::vector<std::array<float, 3>> normals_;
  std::vector<std::array<std::uint32_t, 3>> triangles_;
  std::vector<gui::Vec2> screen_;
  std::vector<std::array<float, 3>> rotated_;
  std::vector<std::uint32_t> order_;
  std::vector<float> depth_;  // per triangle, scratch of the sort
  std::shared_ptr<const gui::Mesh> mesh_;
  gui::Rect cached_rect_;
  float cached_yaw_ = 0.0f;
  float cached_pitch_ = 0.0f;
  float yaw_ = kFrontYaw;
  float pitch_ = kFrontPitch;
  std::uint64_t rebuilds_ = 0;
};

}  // namespace brimholt::scope
