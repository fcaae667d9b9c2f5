// What the transient shaper's engine reads for one sample: the parameters' smoothed values
// and the current choices and switches. Built per sample by the plug-in's process and handed
// to TransientEngine::process_frame. [audio thread]
#pragma once

#include <cstdint>

namespace brimholt::whack {

struct ShaperControls {
  float attack = 0.0f;                 // [-1, 1]: lowers or raises the front edge
  float attack_duration_ms = 15.0f;    // [1, 50]; below 0.5 ms acts as 0.5 ms
  float sustain = 0.0f;                // [-1, 1]: lowers or raises the body
  float sustain_duration_ms = 150.0f;  // [20, 500]; below 10 ms acts as 10 ms
  float sensitivity = 0.0f;            // [0, 1]; the detection threshold is half of it
  float mix = 1.0f;                    // [0, 2]: 0 dry, 1 fully shaped, above 1 exaggerated
  float output_gain = 1.0f;            // linear
  std::uint8_t attack_shape = 1;       // 0 pinpoint (square), 1 medium (linear), other: smooth (root)
  std::uint8_t sustain_shape = 1;      // 1 medium (linear), 2 slow (root), other: fast (1.5 power)
  std::uint8_t guard = 1;              // 0 off, 2 soft limit below 1.0, other: clip at ±1
  bool delta = false;                  // listen to output minus input
  bool bypass = false;                 // listen to the input
};

}  // namespace brimholt::whack
