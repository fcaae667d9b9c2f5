#include "brimholt_kick/src/dsp/kick_clicks.h"

#include <cmath>

namespace brimholt::kick {

namespace {

// Angular frequencies in radians per second.
constexpr float kSnapOmega = 10053.097f;   // 2 pi 1600
constexpr float kTickOmegaA = 14451.326f;  // 2 pi 2300
constexpr float kTickOmegaB = 23316.9f;    // 2 pi 3711
constexpr float kChirpOmega = 50265.484f;  // 2 pi 8000

constexpr float kSnapDecay = 0.008f;
constexpr float kTickDecay = 0.014f;
constexpr float kChirpSweep = 0.006f;
constexpr float kChirpDecay = 0.012f;

}  // namespace

float tune_ratio(float semitones) noexcept { return std::exp2(semitones / 12.0f); }

PanGains pan_gains(float pan) noexcept { return {std::sqrt((1.0f - pan) / 2.0f), std::sqrt((1.0f + pan) / 2.0f)}; }

float noise_snap(float t, float ratio, float noise, const ClickGain& g) noexcept {
  return std::sin(ratio * kSnapOmega * t) * noise * std::exp(-ratio * t / kSnapDecay) * g.level * g.onset * g.fade;
}

float metal_tick(float t, float ratio, const ClickGain& g) noexcept {
  return (std::sin(kTickOmegaA * ratio * t) + std::sin(ratio * kTickOmegaB * t)) * 0.5f *
         std::exp(-ratio * t / kTickDecay) * g.level * g.onset * g.fade;
}

float chirp(float t, float ratio, const ClickGain& g) noexcept {
  return std::sin(ratio * kChirpOmega * kChirpSweep * (1.0f - std::exp(-t / kChirpSweep))) *
         std::exp(-t / kChirpDecay) * g.level * g.onset * g.fade;
}

ClickSum click_sum(const ClickSettings (&clicks)[kClickCount], float t, float onset, float fade, float noise) noexcept {
  float shapes[kClickCount];
  const ClickSettings& snap = clicks[kNoiseSnap];
  const ClickSettings& tick = clicks[kMetalTick];
  const ClickSettings& sweep = clicks[kChirp];
  shapes[kNoiseSnap] = noise_snap(t, tune_ratio(snap.tune), noise, {snap.level, onset, fade});
  shapes[kMetalTick] = metal_tick(t, tune_ratio(tick.tune), {tick.level, onset, fade});
  shapes[kChirp] = chirp(t, tune_ratio(sweep.tune), {sweep.level, onset, fade});
  ClickSum sum;
  for (int c = 0; c < kClickCount; ++c) {
    const PanGains g = pan_gains(clicks[c].pan);
    sum.left += shapes[c] * g.left;
    sum.right += shapes[c] * g.right;
  }
  return sum;
}

}  // namespace brimholt::kick
