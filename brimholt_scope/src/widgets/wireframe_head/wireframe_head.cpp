/*
 * Draws a lit, rotatable head with a glowing disc, orbits and a floor shadow, as one coloured
 * triangle mesh. The constructor builds the model's points, triangles and normals once, and they
 * stay fixed afterwards. On each show, interact updates the angles first, then mesh_for calls
 * rebuild only if the rectangle or an angle changed. rebuild rotates, projects, sorts and lights
 * the model and appends everything from back to front, since the order in the mesh is what hides
 * the far side. The scratch arrays are members, and order_ carries its sorting from one rebuild to
 * the next.
 */
#include "brimholt_scope/src/widgets/wireframe_head/wireframe_head.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace brimholt::scope {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// Four rings for each of the 30 profile segments plus the closing one: 30 x 4 + 1 = 121. The
// constructor's b / 4 and b % 4 rely on this.
constexpr int kRings = 121;
constexpr int kRingPoints = 96;
constexpr int kEarRings = 8;
constexpr int kEarPoints = 32;
// Room for what rebuild adds around the head: 4096 backdrop quads and 12 bands of 160 quads make
// 24064 vertices and 36096 indices. Raise both reserves when adding bands, or the mesh reallocates
// while it is filled.
constexpr std::size_t kReserveExtraVertices = 25000;
constexpr std::size_t kReserveExtraIndices = 39000;
// The head takes 120 x 96 x 2 = 23040 triangles and each ear 510, so 24060 in all fit without
// reallocation.
constexpr std::size_t kTriangleStorage = 24256;
constexpr int kBandSegments = 160;
constexpr float kCameraDistance = 4.8f;

constexpr gui::Color32 kSceneA = gui::Color32::from_rgb(48, 222, 255);
constexpr gui::Color32 kSceneB = gui::Color32::from_rgb(157, 83, 255);

// y, half-width, front depth, back depth, ridge amplitude.
constexpr std::array<std::array<float, 5>, 31> kProfile{{
    {1.42f, 0.04f, 0.04f, 0.04f, 0.0f},   {1.36f, 0.31f, 0.28f, 0.29f, 0.0f},   {1.26f, 0.48f, 0.44f, 0.47f, 0.0f},
    {1.12f, 0.61f, 0.57f, 0.61f, 0.0f},   {0.96f, 0.69f, 0.65f, 0.70f, 0.0f},   {0.78f, 0.73f, 0.70f, 0.75f, 0.0f},
    {0.60f, 0.74f, 0.72f, 0.77f, 0.0f},   {0.44f, 0.73f, 0.73f, 0.76f, 0.02f},  {0.34f, 0.71f, 0.73f, 0.74f, 0.07f},
    {0.24f, 0.70f, 0.69f, 0.72f, 0.17f},  {0.14f, 0.69f, 0.68f, 0.70f, 0.29f},  {0.04f, 0.68f, 0.68f, 0.68f, 0.39f},
    {-0.04f, 0.66f, 0.68f, 0.65f, 0.25f}, {-0.12f, 0.64f, 0.67f, 0.62f, 0.04f}, {-0.22f, 0.61f, 0.66f, 0.59f, 0.0f},
    {-0.29f, 0.58f, 0.65f, 0.56f, 0.0f},  {-0.34f, 0.56f, 0.65f, 0.54f, 0.0f},  {-0.40f, 0.54f, 0.65f, 0.52f, 0.0f},
    {-0.48f, 0.50f, 0.65f, 0.49f, 0.0f},  {-0.59f, 0.44f, 0.66f, 0.46f, 0.0f},  {-0.70f, 0.36f, 0.63f, 0.42f, 0.0f},
    {-0.79f, 0.29f, 0.54f, 0.39f, 0.0f},  {-0.87f, 0.29f, 0.37f, 0.38f, 0.0f},  {-0.97f, 0.33f, 0.26f, 0.39f, 0.0f},
    {-1.12f, 0.36f, 0.24f, 0.40f, 0.0f},  {-1.30f, 0.40f, 0.27f, 0.43f, 0.0f},  {-1.48f, 0.49f, 0.33f, 0.47f, 0.0f},
    {-1.61f, 0.69f, 0.40f, 0.53f, 0.0f},  {-1.69f, 1.08f, 0.44f, 0.56f, 0.0f},  {-1.82f, 1.44f, 0.46f, 0.58f, 0.0f},
    {-1.93f, 1.61f, 0.43f, 0.55f, 0.0f},
}};

float gauss(float u) { return std::exp(-u * u / 2.0f); }
float quartic(float u) { return std::exp(-(u * u * u * u) / 2.0f); }

// The facial relief added to the front half's depth.
float relief(float x, float y) {
  // Terms in ax shape both halves of the face alike. Positive terms raise the surface, negative
  // ones cut into it.
  const float ax = std::fabs(x);
  // Height above the wavy mouth line around y = -0.35; m keeps the mouth terms near full strength
  // in the middle and fades them quickly past |x| = 0.22. rebuild darkens the same curve, so the
  // two must be changed together.
  const float q = y + 0.35f - 0.013f * std::cos(x / 0.08f);
  const float m = std::exp(-std::pow(x / 0.22f, 6.0f) / 2.0f);
  float z = 0.0f;
  z += -0.14f * gauss((ax - 0.31f) / 0.145f) * gauss((y - 0.24f) / 0.075f);
  z += 0.045f * quartic((ax - 0.31f) / 0.12f) * gauss((y - 0.275f) / 0.026f);
  z += 0.026f * quartic((ax - 0.31f) / 0.12f) * gauss((y - 0.19f) / 0.025f);
  z += 0.09f * gauss((ax - 0.43f) / 0.15f) * gauss((y + 0.035f) / 0.15f);
  z += 0.1f * gauss((ax - 0.135f) / 0.06f) * gauss((y + 0.015f) / 0.065f);
  z += -0.06f * gauss((ax - 0.12f) / 0.035f) * gauss((y + 0.075f) / 0.028f);
  z += 0.06f * gauss((ax - 0.3f) / 0.18f) * gauss((y - 0.37f) / 0.055f);
  z += -0.025f * gauss(x / 0.045f) * gauss((y + 0.21f) / 0.065f);
  z += 0.04f * gauss(x / 0.23f) * gauss((y + 0.61f) / 0.09f);
  z += 0.045f * gauss((0.1f * ax + y + 1.61f) / 0.06f);
  z += 0.035f * gauss((ax - 0.26f) / 0.075f) * gauss((y + 1.18f) / 0.27f);
  z += -0.035f * m * gauss(q / 0.014f);
  z += 0.055f * m * gauss((q - 0.031f) / 0.026f);
  z += 0.075f * m * gauss((q + 0.047f) / 0.033f);
  return z;
}

// The clamp comes before the cast because converting a float outside the byte's range is
// undefined, and the lighting sums in rebuild can pass 255.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// A float's bits as an integer that orders like the float, NaNs included (a total order).
std::int32_t total_order_key(float v) {
  // For a negative float the shift gives 0x7fffffff, which flips all bits but the sign, so that
  // larger magnitudes order lower: -2 becomes 0xBFFFFFFF, below 0xC07FFFFF for -1. Positive floats
  // already order by their bits and stay as they are.
  const auto bits = std::bit_cast<std::int32_t>(v);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// The corners must go round the outline, since the quad is split along a to c. Each quad has its
// own four vertices, so neighbours can differ in colour without blending.
void add_quad(gui::Mesh& mesh, gui::Vec2 a, gui::Vec2 b, gui::Vec2 c, gui::Vec2 d, gui::Color32 colour) {
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({a, colour});
  mesh.vertices.push_back({b, colour});
  mesh.vertices.push_back({c, colour});
  mesh.vertices.push_back({d, colour});
  mesh.add_triangle(first, first + 1, first + 2);
  mesh.add_triangle(first, first + 2, first + 3);
}

}  // namespace

// t = 0 gives kSceneA and 1 gives kSceneB. Nothing is clamped here: t must lie in [0, 1], or a
// channel can leave the byte range and wrap in the cast.
gui::Color32 scene_lerp(float t) {
  const auto mix = [t](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - a) * t));
  };
  return {mix(kSceneA.r, kSceneB.r), mix(kSceneA.g, kSceneB.g), mix(kSceneA.b, kSceneB.b), mix(kSceneA.a, kSceneB.a)};
}

// Catmull-Rom interpolation between rows segment and segment + 1: t = 0 gives the first row, 1 the
// second. At the ends of the table the missing neighbour is replaced by the end row itself.
float sample_profile(int segment, float t, ProfileColumn column) {
  const auto c = static_cast<std::size_t>(column);
  const int n = std::clamp(segment, 0, 29);
  const float p0 = kProfile[static_cast<std::size_t>(std::max(n - 1, 0))][c];
  const float p1 = kProfile[static_cast<std::size_t>(n)][c];
  const float p2 = kProfile[static_cast<std::size_t>(n + 1)][c];
  const float p3 = kProfile[static_cast<std::size_t>(std::min(n + 2, 30))][c];
  const float t2 = t * t;
  const float v = 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                          (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t2 * t);
  // Keeps the curve between its two rows. In the last column, segment 5 at t = 0.5 comes to
  // -0.00125 because the next row starts to rise; the clamp makes it 0.
  return std::clamp(v, std::min(p1, p2), std::max(p1, p2));
}

// An elliptical band from angle 0 to sweep, half its width inside the radii and half outside.
// Screen y grows downwards, so a sweep of pi at little rotation draws the lower half.
void ring_band(gui::Mesh& mesh, gui::Vec2 centre, float rx, float ry, float rotation, float sweep, float width,
               std::uint8_t alpha) {
  const float cr = std::cos(rotation);
  const float sr = std::sin(rotation);
  const auto point = [&](float ex, float ey, float theta) {
    const float u = ex * std::cos(theta);
    const float v = ey * std::sin(theta);
    return centre + gui::Vec2{u * cr - v * sr, u * sr + v * cr};
  };
  const float half = width / 2.0f;
  for (int k = 0; k < kBandSegments; ++k) {
    const float t0 = static_cast<float>(k) * sweep / kBandSegments;
    const float t1 = static_cast<float>(k + 1) * sweep / kBandSegments;
    // The colour follows the unrotated angle: kSceneB at angle 0, kSceneA at pi, one flat colour
    // per segment.
    const gui::Color32 base = scene_lerp((std::cos(t0) + 1.0f) / 2.0f);
    gui::Color32 colour = base;
    if (alpha == 0)
      colour = {};
    else if (alpha != 255)
      colour = gui::Color32::from_rgba_unmultiplied(base.r, base.g, base.b, alpha);
    add_quad(mesh, point(rx - half, ry - half, t0), point(rx - half, ry - half, t1), point(rx + half, ry + half, t1),
             point(rx + half, ry + half, t0), colour);
  }
}

WireframeHead::WireframeHead() {
  vertices_.reserve(kVertexCount);
  triangles_.reserve(kTriangleStorage);
  using enum ProfileColumn;
  for (int b = 0; b < kRings; ++b) {
    // Ring 7 is segment 1 at t = 0.75. Ring 120 would fall in segment 30, which does not exist, so
    // it is the end (t = 1) of segment 29.
    const int n = std::min(b / 4, 29);
    const float t = b == kRings - 1 ? 1.0f : 0.25f * static_cast<float>(b % 4);
    const float y = sample_profile(n, t, Y);
    const float w = sample_profile(n, t, HalfWidth);
    const float front = sample_profile(n, t, Front);
    const float back = sample_profile(n, t, Back);
    const float ridge = sample_profile(n, t, Ridge);
    for (int i = 0; i < kRingPoints; ++i) {
      const float a = static_cast<float>(i) * kTwoPi / kRingPoints;
      const float x = w * std::sin(a);
      const float ca = std::cos(a);
      // The power below 1 makes the front fuller than an ellipse. It cannot serve the back half,
      // where a negative cosine to a fractional power would be NaN.
      float z = ca >= 0.0f ? front * std::pow(ca, 0.82f) : back * ca;
      // The ridge depends on the angular distance from the front centre, taken the shorter way
      // round, so points 1 and 95 get the same height.
      if (ca > 0.0f) z += ridge * gauss(std::min(a, kTwoPi - a) / 0.17f) + relief(x, y);
      vertices_.push_back({x, y, z});
    }
  }
  const auto p = [](int r, int k) { return static_cast<std::uint32_t>(r * kRingPoints + k); };
  // The corner order makes the cross products below point out of the head; swapping two corners
  // would turn the lighting inside out there.
  for (int b = 1; b < kRings; ++b) {
    for (int i = 0; i < kRingPoints; ++i) {
      const int j = (i + 1) % kRingPoints;
      triangles_.push_back({p(b - 1, i), p(b, i), p(b - 1, j)});
      triangles_.push_back({p(b - 1, j), p(b, i), p(b, j)});
    }
  }

  // The ear discs, left then right.
  for (const float side : {-1.0f, 1.0f}) {
    const auto e = static_cast<std::uint32_t>(vertices_.size());
    for (int c = 0; c < kEarRings; ++c) {
      const float d = static_cast<float>(c + 1) * 0.125f;
      for (int k = 0; k < kEarPoints; ++k) {
        const float th = static_cast<float>(k) * kTwoPi / kEarPoints;
        vertices_.push_back(
            {(0.7f + 0.17f * d * std::cos(th)) * side, 0.035f + 0.29f * d * std::sin(th),
             0.18f + 0.07f * gauss((d - 0.86f) / 0.11f) + 0.035f * gauss((d - 0.48f) / 0.1f) + 0.035f * std::sin(th)});
      }
    }
    const auto o = [e](int c, int k) { return e + static_cast<std::uint32_t>(c * kEarPoints + k % kEarPoints); };
    // Mirroring x for the left ear reverses the winding, so its triangles swap two corners to keep
    // their normals facing the front.
    const bool right = side > 0.0f;
    for (int c = 1; c < kEarRings; ++c) {
      for (int k = 0; k < kEarPoints; ++k) {
        const std::uint32_t a = o(c - 1, k), cc = o(c - 1, k + 1), b = o(c, k), d = o(c, k + 1);
        if (right) {
          triangles_.push_back({a, b, cc});
          triangles_.push_back({cc, b, d});
        } else {
          triangles_.push_back({a, cc, b});
          triangles_.push_back({cc, d, b});
        }
      }
    }
    // Fills the innermost ring with a fan from its first point: 32 points need 30 triangles.
    for (int k = 1; k <= 30; ++k) {
      if (right)
        triangles_.push_back({o(0, 0), o(0, k), o(0, k + 1)});
      else
        triangles_.push_back({o(0, 0), o(0, k + 1), o(0, k)});
    }
    // A point behind the disc, joined to the outermost ring with the opposite winding, closes the
    // ear from the back.
    const auto q = static_cast<std::uint32_t>(vertices_.size());
    vertices_.push_back({0.7f * side, 0.035f, 0.07f});
    for (int k = 0; k < kEarPoints; ++k) {
      if (right)
        triangles_.push_back({q, o(7, k + 1), o(7, k)});
      else
        triangles_.push_back({q, o(7, k), o(7, k + 1)});
    }
  }

  // Smooth normals: each triangle adds its cross product unnormalised, so larger triangles weigh
  // more. The floor on the length avoids a division by zero where the sum vanishes.
  normals_.assign(vertices_.size(), {0.0f, 0.0f, 0.0f});
  for (const auto& tri : triangles_) {
    const auto& a = vertices_[tri[0]];
    const auto& b = vertices_[tri[1]];
    const auto& c = vertices_[tri[2]];
    const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const std::array<float, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const std::array<float, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (const std::uint32_t idx : tri)
      for (int k = 0; k < 3; ++k) normals_[idx][static_cast<std::size_t>(k)] += n[static_cast<std::size_t>(k)];
  }
  for (auto& n : normals_) {
    const float len = std::max(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-8f);
    for (float& c : n) c /= len;
  }

  screen_.assign(vertices_.size(), gui::Vec2{});
  rotated_.assign(vertices_.size(), {0.0f, 0.0f, 0.0f});
  order_.resize(triangles_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  depth_.assign(triangles_.size(), 0.0f);
}

void WireframeHead::interact(bool double_clicked, bool dragged, gui::Vec2 drag_delta) {
  // A double click returns to the front view and drops any drag reported with it.
  if (double_clicked) {
    yaw_ = kFrontYaw;
    pitch_ = kFrontPitch;
    return;
  }
  if (!dragged) return;
  // Wraps yaw into [-pi, pi) so that it does not grow with long dragging. fmod keeps the sign of
  // its input, hence the correction for negatives: yaw 3.1 plus 0.1 becomes -3.08, and -3.1 minus
  // 0.1 becomes 3.08.
  float wrapped = std::fmod(yaw_ + kRadiansPerPoint * drag_delta.x + kPi, kTwoPi);
  if (wrapped < 0.0f) wrapped += kTwoPi;
  yaw_ = wrapped - kPi;
  pitch_ = std::clamp(pitch_ + kRadiansPerPoint * drag_delta.y, -kPitchLimit, kPitchLimit);
}

void WireframeHead::show(gui::Painter& painter, gui::Response& response) {
  // Comes before mesh_for, so that a drag shows in the same frame.
  interact(response.clicked() && response.double_clicked(), response.dragged(), response.drag_delta());
  response.on_hover_text(kHeadHoverText);
  const std::shared_ptr<const gui::Mesh>& mesh = mesh_for(response.rect);
  painter.with_clip_rect(response.rect).mesh(mesh);
}

// The reference is to the member, which the next rebuild replaces. A copied pointer keeps the old
// mesh, which rebuild leaves unchanged.
const std::shared_ptr<const gui::Mesh>& WireframeHead::mesh_for(gui::Rect rect) {
  if (!mesh_ || rect != cached_rect_ || yaw_ != cached_yaw_ || pitch_ != cached_pitch_) rebuild(rect);
  return mesh_;
}

void WireframeHead::rebuild(gui::Rect rect) {
  ++rebuilds_;
  auto mesh = std::make_shared<gui::Mesh>();
  mesh->reserve(vertices_.size() + kReserveExtraVertices, 3 * triangles_.size() + kReserveExtraIndices);

  const float w = rect.width();
  const float h = rect.height();
  const float cx = (rect.left() + rect.right()) / 2.0f;
  const float cy = (rect.top() + rect.bottom()) / 2.0f;
  const gui::Vec2 o{cx, cy - 0.035f * h};
  const float s = 0.455f * std::min(w, h);

  // Backdrop disc, darkest at the centre.
  for (int i = 0; i < 32; ++i) {
    const float r0 = static_cast<float>(i) / 32.0f;
    const float r1 = static_cast<float>(i + 1) / 32.0f;
    // The ninth power leaves the glow to the rim: half-way out it is 0.002. Where l is kSceneB the
    // colour runs from (4, 9, 24) at the centre to (38, 28, 103) at the edge.
    const float k = std::pow(r1, 9.0f);
    for (int j = 0; j < 128; ++j) {
      const float a0 = static_cast<float>(j) * kTwoPi / 128.0f;
      const float a1 = static_cast<float>(j + 1) * kTwoPi / 128.0f;
      const gui::Color32 l = scene_lerp(std::clamp(0.5f * std::cos(a0) + 0.5f, 0.0f, 1.0f));
      const gui::Color32 colour = gui::Color32::from_rgb(
          channel(0.22f * k * l.r + 4.0f), channel(0.24f * k * l.g + 9.0f), channel(0.31f * k * l.b + 24.0f));
      const gui::Vec2 d0{std::cos(a0), std::sin(a0)};
      const gui::Vec2 d1{std::cos(a1), std::sin(a1)};
      add_quad(*mesh, o + d0 * (s * r0), o + d1 * (s * r0), o + d1 * (s * r1), o + d0 * (s * r1), colour);
    }
  }
  // Rim glow, orbits and the floor shadow.
  for (const auto& [width, alpha] : {std::pair{12.0f, 9}, {6.0f, 20}, {2.0f, 125}, {0.7f, 240}})
    ring_band(*mesh, o, s, s, 0.0f, kTwoPi, width, static_cast<std::uint8_t>(alpha));
  for (const auto& [rx, ry, rot] : {std::array{1.38f, 0.26f, -0.06f}, {1.16f, 0.65f, -0.47f}, {1.12f, 0.72f, 0.48f}})
    ring_band(*mesh, o, rx * s, ry * s, rot, kTwoPi, 1.0f, 55);
  const gui::Vec2 floor{cx, rect.bottom() - 0.045f * h};
  for (const auto& [f, alpha] : {std::pair{1.0f, 20}, {0.84f, 35}, {0.64f, 85}, {0.41f, 180}})
    ring_band(*mesh, floor, f * s, 0.065f * f * s, 0.0f, kTwoPi, 3.0f, static_cast<std::uint8_t>(alpha));

  // Rotation (yaw about the vertical axis, then pitch) and perspective projection.
  const float cyaw = std::cos(yaw_), syaw = std::sin(yaw_);
  const float cpit = std::cos(pitch_), spit = std::sin(pitch_);
  // Also used for the normals, which is valid because it is a pure rotation. Afterwards +z points
  // at the viewer.
  const auto rotate = [&](const std::array<float, 3>& v) {
    const float x = v[0] * cyaw + v[2] * syaw;
    const float z1 = v[2] * cyaw - v[0] * syaw;
    return std::array<float, 3>{x, v[1] * cpit - z1 * spit, z1 * cpit + v[1] * spit};
  };
  const float scale = 0.225f * std::min(w, h);
  gui::Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  gui::Vec2 hi = -lo;
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const auto r = rotate(vertices_[i]);
    rotated_[i] = r;
    // Points nearer the camera grow: z = 0 gives 1, z = 0.8 gives 4.8 / 4 = 1.2. The model stays
    // within 3 units of its origin, so the divisor remains positive at every angle.
    const float p = kCameraDistance / (kCameraDistance - r[2]);
    screen_[i] = {cx + scale * p * r[0], cy - 0.018f * h - scale * p * r[1]};
    lo = lo.min(screen_[i]);
    hi = hi.max(screen_[i]);
  }
  // Fit 8 px inside the rectangle, shrinking only.
  const gui::Rect inner = rect.shrink(8.0f);
  const gui::Rect box = gui::Rect::from_min_max(lo, hi);
  if (!inner.contains_rect(box)) {
    const float fx = box.width() > 0.0f ? inner.width() / box.width() : 1.0f;
    const float fy = box.height() > 0.0f ? inner.height() / box.height() : 1.0f;
    // Both axes take the smaller factor to keep the proportions: an inner width of 384 for a box
    // of 480 gives 0.8. A box that is small enough but off-centre gets 1 and is only moved.
    const float f = std::min({fx, fy, 1.0f});
    const gui::Vec2 bc = box.center();
    const gui::Vec2 ic = inner.center();
    for (auto& p : screen_) p = (p - bc) * f + ic;
  }
  // Farthest triangles first, stable from the previous order.
  if (triangles_.size() >= 2) {
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
      const auto& tri = triangles_[t];
      // The sum orders like the mean depth, so no division is needed. It uses the rotated z, where
      // lower is farther away.
      depth_[t] = rotated_[tri[0]][2] + rotated_[tri[1]][2] + rotated_[tri[2]][2];
    }
    // Integer keys keep the comparison a valid ordering even with a NaN depth, which a plain float
    // comparison would not. Ties keep their order from the last rebuild.
    std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return total_order_key(depth_[a]) < total_order_key(depth_[b]);
    });
  }
  // Lit vertex colours, the eyes and mouth darkened.
  const auto first = static_cast<std::uint32_t>(mesh->vertices.size());
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const auto n = rotate(normals_[i]);
    const auto& v = vertices_[i];
    // Two lights, from the left and from the right, act on the rotated normals, so they stay fixed
    // to the view while the head turns.
    const float l1 = std::max(0.0f, -0.8f * n[0] + 0.28f * n[1] + 0.48f * n[2]);
    const float l2 = std::max(0.0f, 0.82f * n[0] + 0.22f * n[1] + 0.43f * n[2]);
    // Brightens the outline: 0 where the surface faces the viewer, 1 where it is seen edge-on.
    const float rim = std::pow(1.0f - std::fabs(n[2]), 4.0f);
    const float specular = std::pow(std::max(0.0f, -0.34f * n[0] + 0.31f * n[1] + 0.88f * n[2]), 24.0f);
    // Uses the unrotated depth, as the eyes and mouth do, so the dark areas turn with the face. It
    // is 0 on the back half, which would otherwise get the same marks, and 1 from z = 0.5.
    const float front = std::clamp(2.0f * v[2], 0.0f, 1.0f);
    const float ex = 8.0f * (std::fabs(v[0]) - 0.31f);
    const float ey = (v[1] - 0.235f) / 0.025f;
    const float eyes = front * std::exp(-(ex * ex * ex * ex) / 2.0f - ey * ey / 2.0f);
    const float my = (v[1] - 0.013f * std::cos(v[0] / 0.08f) + 0.35f) / 0.012f;
    const float mouth = front * std::exp(-std::pow(v[0] / 0.22f, 6.0f) / 2.0f - my * my / 2.0f);
    // The stronger of the two marks counts, not their sum, so the colour never falls below 0.52 of
    // its lit value.
    const float k = 1.0f - 0.48f * std::max(eyes, mouth);
    mesh->vertices.push_back(
        {screen_[i], gui::Color32::from_rgb(channel(k * (5 + 10 * l1 + 78 * l2 + 18 * rim + 35 * specular)),
                                            channel(k * (8 + 128 * l1 + 18 * l2 + 55 * rim + 65 * specular)),
                                            channel(k * (20 + 172 * l1 + 145 * l2 + 85 * rim + 95 * specular)))});
  }
  // Triangles facing away are added too; the nearer ones that follow cover them.
  for (const std::uint32_t t : order_) {
    const auto& tri = triangles_[t];
    mesh->add_triangle(first + tri[0], first + tri[1], first + tri[2]);
  }
  // The front arc over the head.
  ring_band(*mesh, {cx, cy - 0.035f * h + 0.13f * s}, 1.38f * s, 0.26f * s, -0.035f, kPi, 1.6f, 190);

  // The mesh and its key are stored last, so an allocation that throws earlier leaves the previous
  // mesh paired with its own key.
  mesh_ = std::move(mesh);
  cached_rect_ = rect;
  cached_yaw_ = yaw_;
  cached_pitch_ = pitch_;
}

}  // namespace brimholt::scope
