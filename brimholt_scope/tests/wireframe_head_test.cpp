// The reference head on its own: the model's size and normals, the orbit gestures, the cached
// mesh, the fit into its rectangle and the depth order of its triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brimholt_core/src/design/theme.h"
#include "brimholt_scope/src/widgets/wireframe_head/wireframe_head.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::scope {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Checks the model as built, before a rectangle or gesture has touched it, so the yaw and pitch
// read at the end are the constructor's own.
TEST(WireframeHead, TheModelHasItsVerticesTrianglesAndUnitNormals) {
  const WireframeHead head;
  EXPECT_EQ(head.vertices().size(), WireframeHead::kVertexCount);
  EXPECT_EQ(head.triangles().size(), WireframeHead::kTriangleCount);
  EXPECT_EQ(head.normals().size(), WireframeHead::kVertexCount);
  // An ASSERT inside the loop stops at the first bad normal instead of reporting one failure per
  // vertex. The bound of 1e-4 leaves room for single-precision rounding in the squares and the
  // root.
  for (const auto& n : head.normals()) ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-4f);
  for (const auto& t : head.triangles())
    for (const auto i : t) ASSERT_LT(i, WireframeHead::kVertexCount);
  // The crown and the shoulders bound the height; the nose points at the viewer.
  float lo = 1e9f, hi = -1e9f;
  // The two seeds lie far outside the model, so the first vertex replaces both.
  for (const auto& v : head.vertices()) {
    lo = std::min(lo, v[1]);
    hi = std::max(hi, v[1]);
  }
  EXPECT_NEAR(hi, 1.42f, 1e-5f);
  EXPECT_NEAR(lo, -1.93f, 1e-5f);
  EXPECT_EQ(head.yaw(), WireframeHead::kFrontYaw);
  EXPECT_EQ(head.pitch(), WireframeHead::kFrontPitch);
}

// The 30 segments run from the crown down: segment 0 at t = 0 gives 1.42, the same height the
// model test finds for its highest vertex, and segment 29 at t = 1 is the end of the last one.
TEST(WireframeHead, TheProfileSplineStaysBetweenItsKeyframes) {
  EXPECT_FLOAT_EQ(sample_profile(0, 0.0f, ProfileColumn::Y), 1.42f);
  EXPECT_FLOAT_EQ(sample_profile(29, 1.0f, ProfileColumn::HalfWidth), 1.61f);
  for (int n = 0; n < 30; ++n)
    for (float t : {0.25f, 0.5f, 0.75f}) {
      // An interpolated value must lie between the two ends of its own segment, so the curve
      // cannot bulge past a keyframe. The 1e-6 matters where both ends are equal and rounding
      // alone could leave the range.
      const float v = sample_profile(n, t, ProfileColumn::Front);
      const float a = sample_profile(n, 0.0f, ProfileColumn::Front);
      const float b = sample_profile(n, 1.0f, ProfileColumn::Front);
      EXPECT_GE(v, std::min(a, b) - 1e-6f);
      EXPECT_LE(v, std::max(a, b) + 1e-6f);
    }
}

TEST(WireframeHead, DragsOrbitWrapAndStopAndADoubleClickRestoresTheFront) {
  WireframeHead head;
  // The arguments are the double-click flag, the drag flag and the pointer motion. 100 px add 0.9
  // to the yaw, so one pixel is worth 0.009.
  head.interact(false, true, {100.0f, 0.0f});
  EXPECT_NEAR(head.yaw(), WireframeHead::kFrontYaw + 0.9f, 1e-5f);
  head.set_view(kPi - 0.05f, 0.0f);
  head.interact(false, true, {10.0f, 0.0f});  // + 0.09 past pi
  EXPECT_NEAR(head.yaw(), -kPi + 0.04f, 1e-4f);
  // -20 px are -0.18: from -pi + 0.04 that gives -pi - 0.14, which wraps the other way to pi -
  // 0.14.
  head.interact(false, true, {-20.0f, 0.0f});
  EXPECT_NEAR(head.yaw(), kPi - 0.14f, 1e-4f);
  // Pitch stops at its limits where yaw wraps. Both motions are far longer than the range, so the
  // result is the limit itself.
  head.interact(false, true, {0.0f, 1000.0f});
  EXPECT_FLOAT_EQ(head.pitch(), 1.05f);
  head.interact(false, true, {0.0f, -5000.0f});
  EXPECT_FLOAT_EQ(head.pitch(), -1.05f);
  // With both flags set the double click wins: the 50 px of motion are not added, so exact
  // equality holds.
  head.interact(true, true, {50.0f, 50.0f});  // during a drag
  EXPECT_EQ(head.yaw(), WireframeHead::kFrontYaw);
  EXPECT_EQ(head.pitch(), WireframeHead::kFrontPitch);
}

TEST(WireframeHead, AnUnchangedRectangleAndViewRepaintTheCachedMesh) {
  WireframeHead head;
  const gui::Rect r = gui::Rect::from_ltrb(0.0f, 0.0f, 500.0f, 400.0f);
  const auto first = head.mesh_for(r);
  EXPECT_EQ(head.rebuilds(), 1u);
  // Compares the returned handles, so equal contents in a new mesh would not pass.
  EXPECT_EQ(head.mesh_for(r), first);
  EXPECT_EQ(head.rebuilds(), 1u);
  // Storage reserved up front holds the whole scene.
  EXPECT_LE(first->vertices.size(), WireframeHead::kVertexCount + 25000u);
  EXPECT_LE(first->indices.size(), 3u * WireframeHead::kTriangleCount + 39000u);
  // A vector that outgrew its reservation would report another capacity, so equality shows that it
  // was never reallocated.
  EXPECT_EQ(first->vertices.capacity(), WireframeHead::kVertexCount + 25000u) << "no growth past the reservation";
  head.mesh_for(r.translate({1.0f, 0.0f}));
  EXPECT_EQ(head.rebuilds(), 2u);
  head.interact(false, true, {1.0f, 0.0f});
  // The rectangle is the one from the previous call, so only the changed yaw can cause this third
  // rebuild.
  head.mesh_for(r.translate({1.0f, 0.0f}));
  EXPECT_EQ(head.rebuilds(), 3u);
}

TEST(WireframeHead, AWideShortRectangleShrinksTheHeadToFitAndItIsNeverEnlarged) {
  // Bounds the projected points, which belong to the latest mesh_for call, so that call has to
  // come first. The box starts as nothing, and the first point sets it.
  const auto bounds = [](const WireframeHead& head) {
    gui::Rect box = gui::Rect::nothing();
    for (const auto& p : head.screen()) box = box.union_with(gui::Rect::from_min_max(p, p));
    return box;
  };
  WireframeHead head;
  // 40 px high: the head projects about 32 px tall, more than the 24 px inside.
  const gui::Rect wide = gui::Rect::from_ltrb(0.0f, 0.0f, 2000.0f, 40.0f);
  head.mesh_for(wide);
  const gui::Rect box = bounds(head);
  // The 8 px margin leaves y from 8 to 32, hence the height of 24 and the centre at 20. The 0.01
  // absorbs rounding, since the fitted head touches the margin.
  EXPECT_TRUE(wide.shrink(8.0f).expand(0.01f).contains_rect(box));
  EXPECT_NEAR(box.height(), 24.0f, 0.01f) << "it fills the inner height";
  EXPECT_NEAR(box.center().y, 20.0f, 0.01f);
  EXPECT_NEAR(box.center().x, 1000.0f, 0.01f);

  // A square rectangle: the head fits already and keeps its projected size.
  WireframeHead square;
  const gui::Rect r = gui::Rect::from_ltrb(0.0f, 0.0f, 600.0f, 600.0f);
  square.mesh_for(r);
  const gui::Rect s = bounds(square);
  EXPECT_TRUE(r.shrink(8.0f).contains_rect(s));
  // 584 is 600 less both margins. A head enlarged to fit would reach it, so staying under 525.6
  // shows that the scale was left alone.
  EXPECT_LT(s.height(), 0.9f * 584.0f);
  // Unfitted, the crown projects at cy - 0.018 h - H p y.
  const float crown = s.top();
  // With H = 135, p = 1.5 and y = 1.42 the bound is 300 - 10.8 - 287.55 = 1.65.
  EXPECT_GT(crown, 300.0f - 0.018f * 600.0f - 0.225f * 600.0f * 1.5f * 1.42f);
}

TEST(WireframeHead, TrianglesAreDrawnFarthestFirst) {
  WireframeHead head;
  head.set_view(1.2f, 0.4f);
  const auto mesh = head.mesh_for(gui::Rect::from_ltrb(0.0f, 0.0f, 400.0f, 400.0f));
  // Sums the rotated z of the three corners. The sum sorts like the mean, so no division is
  // needed, and a smaller value is farther away.
  const auto depth = [&](std::uint32_t t) {
    const auto& tri = head.triangles()[t];
    return head.rotated()[tri[0]][2] + head.rotated()[tri[1]][2] + head.rotated()[tri[2]][2];
  };
  const auto& order = head.draw_order();
  ASSERT_EQ(order.size(), WireframeHead::kTriangleCount);
  // Equal depths may come in either order.
  for (std::size_t i = 1; i < order.size(); ++i) ASSERT_LE(depth(order[i - 1]), depth(order[i])) << i;
  // The mesh's head indices come in that order, after the backdrop and the bands.
  const std::size_t head_start = 4096 * 4 + 11 * 160 * 4;  // backdrop quads, rim, orbit and floor bands
  const auto& tri = head.triangles()[order[0]];
  // Each quad has four vertices but six indices, so the two offsets differ: the head's vertices
  // start at 23424 and its indices at 35136. Adding a band to the scene moves both.
  const std::size_t first_index = (4096 + 11 * 160) * 6;
  EXPECT_EQ(mesh->indices[first_index], head_start + tri[0]);
  EXPECT_EQ(mesh->indices[first_index + 2], head_start + tri[2]);
}

TEST(WireframeHead, BandsArePremultipliedAndInvisibleAtAlphaZero) {
  gui::Mesh mesh;
  ring_band(mesh, {0.0f, 0.0f}, 100.0f, 50.0f, 0.3f, 2.0f * kPi, 2.0f, 128);
  // 160 segments with four vertices and six indices each.
  ASSERT_EQ(mesh.vertices.size(), 640u);
  ASSERT_EQ(mesh.indices.size(), 960u);
  const gui::Color32 c = mesh.vertices[0].color;
  EXPECT_EQ(c, gui::Color32::from_rgba_unmultiplied(157, 83, 255, 128)) << "cos 0: the second colour";
  gui::Mesh clear;
  ring_band(clear, {0.0f, 0.0f}, 10.0f, 10.0f, 0.0f, kPi, 1.0f, 0);
  // Premultiplied colour at alpha 0 must be zero in every channel; a leftover red, green or blue
  // would still add light when blended.
  EXPECT_TRUE(clear.vertices[0].color.is_fully_zero());
  gui::Mesh opaque;
  ring_band(opaque, {0.0f, 0.0f}, 10.0f, 10.0f, 0.0f, kPi, 1.0f, 255);
  EXPECT_EQ(opaque.vertices[0].color, gui::Color32::from_rgb(157, 83, 255));
  EXPECT_EQ(opaque.vertices.back().color, gui::Color32::from_rgb(48, 222, 255)) << "half way round: the first";
  // The midpoints 102.5 and 152.5 come out as 103 and 153.
  EXPECT_EQ(scene_lerp(0.5f), gui::Color32::from_rgb(103, 153, 255));
}

TEST(WireframeHead, TheWidgetOrbitsUnderADragAndPaintsOneMesh) {
  WireframeHead head;
  const gui::Rect area = gui::Rect::from_ltrb(100.0f, 100.0f, 600.0f, 500.0f);
  testing::GuiHarness h([&](gui::Ui& ui) {
    gui::Response r = ui.interact(area, gui::Id(kHeadOrbitId), gui::Sense::click_and_drag());
    gui::Painter painter = ui.painter();
    head.show(painter, r);
  });
  // The second frame has the same rectangle and view, so it must reuse the mesh and the count
  // stays at 1.
  h.run_frames(2);
  EXPECT_EQ(h.find_shapes(gui::PaintRecord::Kind::Mesh).size(), 1u);
  EXPECT_EQ(head.rebuilds(), 1u);
  h.drag({300.0f, 300.0f}, {400.0f, 300.0f}, 5);
  EXPECT_GT(head.yaw(), WireframeHead::kFrontYaw + 0.5f);
  // The 100 px drag is worth 0.9 at most. The lower bound of 0.5 tolerates pointer travel that
  // does not reach the head as drag motion.
  EXPECT_LE(head.yaw(), WireframeHead::kFrontYaw + 0.9f + 1e-4f);
  h.double_click({300.0f, 300.0f});
  h.run_frames(1);
  EXPECT_EQ(head.yaw(), WireframeHead::kFrontYaw);
  EXPECT_EQ(head.pitch(), WireframeHead::kFrontPitch);
}

}  // namespace
}  // namespace brimholt::scope
