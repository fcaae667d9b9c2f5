// The five-node breakpoint envelope: five node levels and five normalised node times (the
// first at 0, the last at 1, three interior times kept in order at least 0.001 apart),
// evaluated linearly or geometrically between neighbouring nodes. Products keep the levels
// and interior times as parameters and call the two operations directly.
// [any thread] Pure functions; real-time safe (constant time, no allocation).
#pragma once

#include <array>

namespace brimholt::effects {

inline constexpr int kNodeCount = 5;
using NodeValues = std::array<float, kNodeCount>;  // node levels, in the product's unit
using NodeTimes = std::array<float, kNodeCount>;   // T0 = 0 .. T4 = 1

// Interior time bounds and the smallest gap between neighbouring nodes.
inline constexpr float kNodeGap = 0.001f;
inline constexpr float kFirstInteriorMax = 0.997f;
inline constexpr float kSecondInteriorMax = 0.998f;
inline constexpr float kThirdInteriorMax = 0.999f;

// The five node times from the three raw interior times:
//   T0 = 0; T1 = t1 clamped to [0.001, 0.997] (a NaN t1 stays NaN);
//   T2 = min(max(t2, T1 + 0.001), 0.998); T3 = min(max(t3, T2 + 0.001), 0.999); T4 = 1,
// where max and min ignore a NaN operand, so a NaN t2 or t3 takes its lower bound. Each
// lower bound uses the previous node's final time and is applied before the upper one.
NodeTimes node_times(float t1, float t2, float t3) noexcept;

struct NodeEnvelope {
  NodeValues values{};
  NodeTimes times{};

  // The envelope at position x (0 = start, 1 = end; clamped, a NaN x stays NaN and lands in
  // the last segment). The segment is the first s of 0..3 with T[s+1] >= x (at a node time
  // the earlier segment wins), u = (x - T[s]) / (T[s+1] - T[s]) clamped to [0, 1], and
  //   linear:      values[s] + (values[s+1] - values[s]) * u
  //   exponential: values[s] * (values[s+1] / values[s])^u (NaN inside a segment that
  //                starts at level 0; callers keep exponential levels positive).
  static float value_at(const NodeValues& values, const NodeTimes& times, float x, bool exponential) noexcept;
  float value_at(float x, bool exponential) const noexcept { return value_at(values, times, x, exponential); }
};

}  // namespace brimholt::effects
