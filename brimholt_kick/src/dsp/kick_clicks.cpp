/*
 * Computes one sample of the kick's three clicks from the time since the trigger and sums them in
 * stereo. The caller first passes its settings through the term cache, which refreshes tune ratios
 * and pan gains, and then hands the terms to the sum. The shapes keep no state, so only the cache
 * remembers anything between samples.
 */
#include "brimholt_kick/src/dsp/kick_clicks.h"

#include <bit>
#include <cmath>

namespace brimholt::kick {

namespace {

// Angular frequencies in radians per second.
constexpr float kSnapOmega = 10053.097f;   // 2 pi 1600
constexpr float kTickOmegaA = 14451.326f;  // 2 pi 2300
// 3711 / 2300 is about 1.61, not a whole number, so the two partials do not form a harmonic
// series.
constexpr float kTickOmegaB = 23316.9f;    // 2 pi 3711
constexpr float kChirpOmega = 50265.484f;  // 2 pi 8000

constexpr float kSnapDecay = 0.008f;
constexpr float kTickDecay = 0.014f;
constexpr float kChirpSweep = 0.006f;
constexpr float kChirpDecay = 0.012f;

}  // namespace

float tune_ratio(float semitones) noexcept { return std::exp2(semitones / 12.0f); }

// Pan must stay within -1 to 1, or a square root turns NaN. The centre gives both sides about
// 0.707.
PanGains pan_gains(float pan) noexcept { return {std::sqrt((1.0f - pan) / 2.0f), std::sqrt((1.0f + pan) / 2.0f)}; }

// The ratio scales the decay as well as the pitch: up 12 semitones, the 8 ms decay becomes 4 ms.
float noise_snap(float t, float ratio, float noise, const ClickGain& g) noexcept {
  return std::sin(ratio * kSnapOmega * t) * noise * std::exp(-ratio * t / kSnapDecay) * g.level * g.onset * g.fade;
}

float metal_tick(float t, float ratio, const ClickGain& g) noexcept {
  return (std::sin(kTickOmegaA * ratio * t) + std::sin(ratio * kTickOmegaB * t)) * 0.5f *
         std::exp(-ratio * t / kTickDecay) * g.level * g.onset * g.fade;
}

// The sine's argument is the integral of a falling frequency, 8000 Hz times exp(-t / 6 ms): about
// 2943 Hz after 6 ms at ratio 1. Tune moves the pitch but not the decay.
float chirp(float t, float ratio, const ClickGain& g) noexcept {
  return std::sin(ratio * kChirpOmega * kChirpSweep * (1.0f - std::exp(-t / kChirpSweep))) *
         std::exp(-t / kChirpDecay) * g.level * g.onset * g.fade;
}

const std::array<ClickTerms, kClickCount>& ClickTermCache::update(const ClickSettings (&clicks)[kClickCount]) noexcept {
  for (int c = 0; c < kClickCount; ++c) {
    const auto tune = std::bit_cast<std::uint32_t>(clicks[c].tune);
    const auto pan = std::bit_cast<std::uint32_t>(clicks[c].pan);
    // Until the first update the stored bits are mere zeros, which would match a tune of 0, so
    // valid_ forces the first calculation.
    if (!valid_ || tune != tune_bits_[c]) {
      tune_bits_[c] = tune;
      terms_[c].ratio = tune_ratio(clicks[c].tune);
    }
    if (!valid_ || pan != pan_bits_[c]) {
      pan_bits_[c] = pan;
      terms_[c].pan = pan_gains(clicks[c].pan);
    }
  }
  valid_ = true;
  return terms_;
}

ClickSum click_sum(const ClickSettings (&clicks)[kClickCount], const std::array<ClickTerms, kClickCount>& terms,
                   float t, float onset, float fade, float noise) noexcept {
  const float shapes[kClickCount] = {
      noise_snap(t, terms[kNoiseSnap].ratio, noise, {clicks[kNoiseSnap].level, onset, fade}),
      metal_tick(t, terms[kMetalTick].ratio, {clicks[kMetalTick].level, onset, fade}),
      chirp(t, terms[kChirp].ratio, {clicks[kChirp].level, onset, fade}),
  };
  ClickSum sum;
  for (int c = 0; c < kClickCount; ++c) {
    sum.left += shapes[c] * terms[c].pan.left;
    sum.right += shapes[c] * terms[c].pan.right;
  }
  return sum;
}

}  // namespace brimholt::kick
