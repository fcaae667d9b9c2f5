// The per-sample settings the pitch corrector's plug-in hands its engine, in the
// parameters' own units. Built on the audio thread from the parameter values.
#pragma once

#include <array>
#include <cstdint>

namespace brimholt::tune {

struct TuneSettings {
  std::array<bool, 12> notes{true, true, true, true, true, true, true, true, true, true, true, true};  // C..B
  std::int32_t key = 0;                                                                                // [0, 11], 0 = C
  std::int32_t scale = 0;            // [0, 2]: Major, Minor, Harmonic minor
  float retune_speed = 45.0f;        // [0, 100]
  float note_transition = 0.0f;      // [0, 1000] ms
  float correction_amount = 100.0f;  // [0, 100] %
  float flex_tune = 35.0f;           // [0, 100]
  float humanize = 28.0f;            // [0, 100]
  float formant = 0.0f;              // [-100, 100]: +-12 semitones at +-100
  float mix = 100.0f;                // [0, 100] %
  float output = 0.0f;               // [-12, 12] dB
  float vibrato_depth = 0.35f;       // [0, 1]
  float vibrato_rate = 5.6f;         // [0.1, 20] Hz
  float vibrato_delay = 120.0f;      // [0, 2000] ms
  float mod_pitch_amt = 18.0f;       // [0, 100]
  float mod_amplitude = 8.0f;        // [0, 100]
  float mod_formant_amt = 0.0f;      // [0, 100]
  float lookahead = 20.0f;           // [0, 100] ms
  float hold = 90.0f;                // [0, 500] ms
  std::int32_t transpose = 0;        // [-12, 12] semitones
  bool bypass = false;
  bool delta = false;
  bool scale_detect = false;
  bool chromatic = true;
  bool use_scale = false;
};

}  // namespace brimholt::tune
