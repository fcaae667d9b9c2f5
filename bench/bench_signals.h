// Deterministic benchmark input: 20 s of 48 kHz stereo noise at half scale, the same in
// every program and every run (xorshift32), so figures of different programs compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brimholt::bench {

inline constexpr std::uint32_t kRate = 48000;
inline constexpr std::size_t kFrames = std::size_t{20} * kRate;

struct StereoNoise {
  std::vector<float> left, right, interleaved;
  StereoNoise() : left(kFrames), right(kFrames), interleaved(2 * kFrames) {
    std::uint32_t s = 0x12345678u;
    for (std::size_t i = 0; i < kFrames; ++i) {
      for (float* out : {&left[i], &right[i]}) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        *out = 0.5f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
      }
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
  }
};

// Built on first use, shared by every benchmark of a program.
inline const StereoNoise& stereo_noise() {
  static const StereoNoise n;
  return n;
}

}  // namespace brimholt::bench
