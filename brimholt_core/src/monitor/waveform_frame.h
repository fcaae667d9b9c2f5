// One sample of a waveform view as the editor copies it from an audio-to-editor ring: the
// raw input and the delivered output of both channels. The echo's and the distortion's
// capture ring and the tremolo's waveform monitor hand the editor rows of these.
// [any thread] Plain value.
#pragma once

namespace brimholt::core {

struct WaveformFrame {
  float input_left = 0.0f;
  float input_right = 0.0f;
  float output_left = 0.0f;
  float output_right = 0.0f;
  bool operator==(const WaveformFrame&) const = default;
};

}  // namespace brimholt::core
