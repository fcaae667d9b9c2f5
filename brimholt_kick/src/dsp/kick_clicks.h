// The kick's transient layer: three procedural clicks ("Noise snap", "Metal tick", "Chirp"),
// each a closed formula of the time since the trigger, so every note restarts them exactly;
// and the white-noise generator the noise snap rings, whose state runs on from note to note.
// [audio thread] Pure functions and a value type: no allocation, no locks.
#pragma once

#include <array>
#include <cstdint>

namespace brimholt::kick {

// The noise generator's seed, restored by the voice's prepare and reset (never by a note).
inline constexpr std::uint32_t kNoiseSeed = 0x9E3779B9u;

// One step of the 32-bit xorshift (shifts 13, 17, 5).
constexpr std::uint32_t next_noise_state(std::uint32_t s) noexcept {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// The noise value of a state, in [-1, 1], computed in single precision.
constexpr float noise_value(std::uint32_t s) noexcept {
  return static_cast<float>(s) * 2.3283064365386963e-10f * 2.0f - 1.0f;
}

// Level, tune (semitones) and pan (-1 left .. 1 right) of one click.
struct ClickSettings {
  float level = 0.0f;
  float tune = 0.0f;
  float pan = 0.0f;
};

enum Click : int { kNoiseSnap = 0, kMetalTick = 1, kChirp = 2, kClickCount = 3 };

struct ClickSum {
  float left = 0.0f;
  float right = 0.0f;
};

// Equal-power pan gains: left sqrt((1 - p) / 2), right sqrt((1 + p) / 2).
struct PanGains {
  float left = 0.0f;
  float right = 0.0f;
};
PanGains pan_gains(float pan) noexcept;

// The frequency ratio of a tune in semitones: 2^(semitones / 12).
float tune_ratio(float semitones) noexcept;

// What every click shape is multiplied by at its end, in this order: its level, the onset
// ramp (0 to 1 over the first 0.5 ms) and the voice's end fade.
struct ClickGain {
  float level = 0.0f;
  float onset = 0.0f;
  float fade = 0.0f;
};

// The three shapes at time t (seconds since the trigger), before panning, with the tune
// ratio of their click. `noise` is this sample's noise value.
float noise_snap(float t, float ratio, float noise, const ClickGain& gain) noexcept;
float metal_tick(float t, float ratio, const ClickGain& gain) noexcept;
float chirp(float t, float ratio, const ClickGain& gain) noexcept;

// What a click's tune and pan work out to: its tune ratio and its pan gains.
struct ClickTerms {
  float ratio = 1.0f;
  PanGains pan{};
};

// The terms of the three clicks, worked out again only for a click whose tune or pan
// changed (the same inputs give the same results, so a steady setting costs no power or
// square root per sample).
class ClickTermCache {
 public:
  const std::array<ClickTerms, kClickCount>& update(const ClickSettings (&clicks)[kClickCount]) noexcept;

 private:
  std::array<std::uint32_t, kClickCount> tune_bits_{};
  std::array<std::uint32_t, kClickCount> pan_bits_{};
  std::array<ClickTerms, kClickCount> terms_{};
  bool valid_ = false;
};

// The stereo sum of the three clicks at time t with onset ramp `onset` and end fade `fade`.
ClickSum click_sum(const ClickSettings (&clicks)[kClickCount], const std::array<ClickTerms, kClickCount>& terms,
                   float t, float onset, float fade, float noise) noexcept;

}  // namespace brimholt::kick
