// Node times and evaluation of the five-node envelope.
#include "brimholt_effects/src/lib/node_envelope.h"

#include <cmath>

namespace brimholt::effects {

namespace {

// Clamp that keeps a NaN (std::clamp's comparisons would too, but say so).
float clamp_keep_nan(float v, float lo, float hi) noexcept {
  if (std::isnan(v)) return v;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

NodeTimes node_times(float t1, float t2, float t3) noexcept {
  NodeTimes t{};
  t[0] = 0.0f;
  t[1] = clamp_keep_nan(t1, kNodeGap, kFirstInteriorMax);
  t[2] = std::fmin(std::fmax(t2, t[1] + kNodeGap), kSecondInteriorMax);
  t[3] = std::fmin(std::fmax(t3, t[2] + kNodeGap), kThirdInteriorMax);
  t[4] = 1.0f;
  return t;
}

float NodeEnvelope::value_at(const NodeValues& values, const NodeTimes& times, float x, bool exponential) noexcept {
  const float xc = clamp_keep_nan(x, 0.0f, 1.0f);
  int s = 3;
  if (times[1] >= xc) {
    s = 0;
  } else if (times[2] >= xc) {
    s = 1;
  } else if (times[3] >= xc) {
    s = 2;
  }
  const float u = clamp_keep_nan((xc - times[s]) / (times[s + 1] - times[s]), 0.0f, 1.0f);
  const float a = values[s];
  const float b = values[s + 1];
  if (exponential) return a * std::pow(b / a, u);
  return a + (b - a) * u;
}

}  // namespace brimholt::effects
