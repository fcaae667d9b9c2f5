// Instrument mesh: backdrop and dial sizes, lamps, corner clamping, colours of the rim, and
// the frame cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "brimholt_core/src/design/instrument_mesh.h"
#include "brimholt_core/src/design/mesh_primitives.h"
#include "framework/testing/gui_harness.h"

namespace brimholt::core {
namespace {

constexpr Color kFirst = Color::from_rgb(239, 193, 91);
constexpr Color kSecond = Color::from_rgb(238, 155, 57);

// Vertices and indices of the backdrop layers: three glow bands, the fill fan, three rim bands.
constexpr std::size_t kBand = 144;
constexpr std::size_t kFill = 73;
constexpr std::size_t kSmallVertices = 6 * kBand + kFill;
constexpr std::size_t kSmallIndices = 6 * 432 + 216;
constexpr std::size_t kLamps = 8 * 34;

gui::Mesh backdrop(gui::Rect r, float radius) {
  return instrument_mesh(InstrumentMeshKey::backdrop(r, radius, kFirst, kSecond));
}

bool indices_valid(const gui::Mesh& m) {
  if (m.indices.size() % 3 != 0) return false;
  for (const std::uint32_t i : m.indices)
    if (i >= m.vertices.size()) return false;
  return true;
}

TEST(InstrumentMesh, BackdropSizesAndLampThreshold) {
  struct Case {
    float w, h;
    bool lamps;
  };
  const Case cases[] = {
      {400, 300, false},  {1200, 650, false}, {1201, 650, false},
      {1200, 651, false}, {1201, 651, true},  {1562, 862, true},
  };
  for (const Case& c : cases) {
    const gui::Mesh m = backdrop(gui::Rect::from_min_size({19, 19}, {c.w, c.h}), 46.0f);
    EXPECT_EQ(m.vertices.size(), kSmallVertices + (c.lamps ? kLamps : 0)) << c.w << " x " << c.h;
    EXPECT_EQ(m.indices.size(), kSmallIndices + (c.lamps ? 8 * 96 : 0)) << c.w << " x " << c.h;
    EXPECT_LE(m.vertices.size(), c.lamps ? 1300u : 1100u);
    EXPECT_LE(m.indices.size(), c.lamps ? 3900u : 3300u);
    EXPECT_TRUE(indices_valid(m));
  }
}

TEST(InstrumentMesh, LargeCornerRadiusGivesAPillInsideTheRect) {
  const gui::Rect r = gui::Rect::from_ltrb(100, 100, 500, 160);
  for (const float radius : {200.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const gui::Mesh m = backdrop(r, radius);
    // Everything after the outer glow (fill and rim lines) lies within the rectangle.
    for (std::size_t i = 3 * kBand; i < m.vertices.size(); ++i) {
      const gui::Vec2 p = m.vertices[i].pos;
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "vertex " << i;
      ASSERT_TRUE(r.expand(1e-3f).contains(p)) << "vertex " << i << " at " << p.x << ", " << p.y;
    }
    // The fill's left-most rim point is the middle of the left edge: a half-circle end.
    const gui::Vec2 left = m.vertices[3 * kBand + 1].pos;
    EXPECT_NEAR(left.x, 100.0f, 1e-3f);
    EXPECT_NEAR(left.y, 130.0f, 1e-3f);
  }
}

TEST(InstrumentMesh, FillGradientAndRimColours) {
  const gui::Rect r = gui::Rect::from_ltrb(0, 0, 400, 100);
  const gui::Mesh m = backdrop(r, 50.0f);  // a pill: the rim's side points sit at mid-height
  const std::size_t fill = 3 * kBand;
  EXPECT_EQ(m.vertices[fill].color, Color::from_rgb(5, 9, 16));  // centre
  EXPECT_EQ(m.vertices[fill].pos, gui::Vec2(200, 50));
  EXPECT_EQ(m.vertices[fill + 1].color, Color::from_rgb(10, 15, 24));       // mid-height (t = 0.5)
  EXPECT_EQ(m.vertices[fill + 1 + 17].color, Color::from_rgb(16, 22, 35));  // top of the rim (t = 0)
  EXPECT_EQ(m.vertices[fill + 1 + 53].color, Color::from_rgb(4, 8, 14));    // bottom (t = 1)

  // The strongest rim band: second colour at the left edge, first at the right, both at
  // 0.95 of full opacity and untinted at mid-height.
  const std::size_t rim = fill + kFill;
  const auto near = [](gui::Vec2 a, gui::Vec2 b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
  };
  EXPECT_TRUE(near(m.vertices[rim].pos, {0, 50}));
  EXPECT_EQ(m.vertices[rim].color, Color::from_rgba_unmultiplied(238, 155, 57, 242));
  EXPECT_EQ(m.vertices[rim + 1].color, m.vertices[rim].color);  // inner vertex takes the outer's colour
  EXPECT_TRUE(near(m.vertices[rim + 2 * 35].pos, {400, 50}));
  EXPECT_EQ(m.vertices[rim + 2 * 35].color, Color::from_rgba_unmultiplied(239, 193, 91, 242));
  // Towards the middle of the top edge the band is fainter.
  EXPECT_LT(m.vertices[rim + 2 * 17].color.a, m.vertices[rim].color.a);
}

TEST(InstrumentMesh, DialSizesAndValueArc) {
  const gui::Rect square = gui::Rect::from_min_size({0, 0}, {100, 100});
  const gui::Mesh idle = instrument_mesh(InstrumentMeshKey::dial(square, 0.0f, kFirst, kSecond));
  const gui::Mesh full = instrument_mesh(InstrumentMeshKey::dial(square, 1.0f, kFirst, kSecond));
  EXPECT_EQ(idle.vertices.size(), 3 * 98 + 3 * 194u);
  EXPECT_EQ(idle.indices.size(), 3 * 288 + 3 * 576u);
  EXPECT_EQ(full.vertices.size(), 1458u);
  EXPECT_EQ(full.indices.size(), 4320u);
  EXPECT_TRUE(indices_valid(full));
  // NaN draws no value arc.
  EXPECT_EQ(instrument_mesh(InstrumentMeshKey::dial(square, std::nanf(""), kFirst, kSecond)).vertices.size(),
            idle.vertices.size());

  // The opaque value arc runs from the accent at its start to the second colour at its end,
  // whatever the value; a full value ends at the lower right.
  const std::size_t arc = 98 + 194 + 2 * 194;  // shadow, track, two halos
  EXPECT_EQ(full.vertices[arc].color, kFirst);
  EXPECT_EQ(full.vertices[arc + 2 * 96].color, kSecond);
  const gui::Vec2 end = full.vertices[arc + 2 * 96 + 1].pos;  // outer vertex of the last step
  EXPECT_GT(end.x, 50.0f);
  EXPECT_GT(end.y, 50.0f);
  const gui::Mesh small = instrument_mesh(InstrumentMeshKey::dial(square, 0.1f, kFirst, kSecond));
  EXPECT_EQ(small.vertices[arc + 2 * 96].color, kSecond);
}

TEST(InstrumentMesh, KeysCompareByBits) {
  const gui::Rect r = gui::Rect::from_ltrb(0, 0, 10, 10);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto a = InstrumentMeshKey::backdrop(r, nan, kFirst, kSecond);
  EXPECT_EQ(a, InstrumentMeshKey::backdrop(r, nan, kFirst, kSecond));
  EXPECT_EQ(std::hash<InstrumentMeshKey>{}(a),
            std::hash<InstrumentMeshKey>{}(InstrumentMeshKey::backdrop(r, nan, kFirst, kSecond)));
  EXPECT_FALSE(a == InstrumentMeshKey::backdrop(r, 1.0f, kFirst, kSecond));
  EXPECT_FALSE(InstrumentMeshKey::backdrop(r, 0.0f, kFirst, kSecond) ==
               InstrumentMeshKey::dial(r, 0.0f, kFirst, kSecond));
}

TEST(InstrumentMesh, CacheBuildsOncePerKey) {
  gui::Rect rect = gui::Rect::from_ltrb(50, 50, 450, 250);
  float radius = 26.0f;
  testing::GuiHarness h([&](gui::Ui& ui) {
    paint_backdrop(ui.painter(), rect, radius, kFirst, kSecond);
    paint_card(ui.painter(), rect, radius, kFirst, kSecond);
  });
  const std::uint64_t before = h.context().memory().cache_builds();
  h.run_frame();
  EXPECT_EQ(h.context().memory().cache_builds(), before + 1);
  EXPECT_EQ(h.find_shapes(gui::PaintRecord::Kind::Mesh).size(), 2u);
  EXPECT_EQ(h.find_shapes(gui::PaintRecord::Kind::Mesh)[0].vertex_count, kSmallVertices);

  h.run_frames(3);
  EXPECT_EQ(h.context().memory().cache_builds(), before + 1);

  radius = std::numeric_limits<float>::quiet_NaN();
  h.run_frames(2);
  EXPECT_EQ(h.context().memory().cache_builds(), before + 2);
}

TEST(InstrumentMesh, NothingDrawnForEmptyInvertedOrHiddenRects) {
  struct Case {
    const char* what;
    gui::Rect rect;
    gui::Rect clip;
  };
  const gui::Rect screen = gui::Rect::from_ltrb(0, 0, 800, 600);
  const Case cases[] = {
      {"zero width", gui::Rect::from_ltrb(10, 10, 10, 100), screen},
      {"inverted", gui::Rect::from_ltrb(100, 100, 10, 200), screen},
      {"outside the clip", gui::Rect::from_ltrb(300, 300, 400, 400), gui::Rect::from_ltrb(0, 0, 100, 100)},
      {"empty clip", gui::Rect::from_ltrb(10, 10, 100, 100), gui::Rect::from_ltrb(0, 0, 0, 0)},
  };
  const Case* current = &cases[0];
  testing::GuiHarness h([&](gui::Ui& ui) {
    paint_backdrop(ui.painter_at(current->clip), current->rect, 10.0f, kFirst, kSecond);
    paint_dial(ui.painter_at(current->clip), current->rect, 0.5f, kFirst, kSecond);
  });
  for (const Case& c : cases) {
    current = &c;
    h.run_frame();
    EXPECT_TRUE(h.find_shapes(gui::PaintRecord::Kind::Mesh).empty()) << c.what;
  }
}

}  // namespace
}  // namespace brimholt::core
