// The pitch corrector's engine: one stereo frame in, one out. It runs the pitch detector on
// the undelayed input, delays the audio by a fixed 100 ms so the detector can look ahead,
// derives the correction for the delayed audio, shifts both channels by one ratio, restores
// or moves the spectral envelope, and mixes the result with the latency-aligned dry signal
// under mix, output gain, delta and bypass. It writes the shared display record.
// Construction: [main thread, not processing] (the plug-in's constructor and initialize); it
// sizes every buffer. tick and reset: [audio thread], noexcept, no allocation, no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "brim_tune/src/dsp/engine/scale_model.h"
#include "brim_tune/src/dsp/engine/tune_display.h"
#include "brim_tune/src/dsp/engine/tune_settings.h"
#include "brimholt_core/src/delay/delay_line.h"

namespace brimholt::tune {

class TuneEngine {
 public:
  // sample_rate_hz below 8000 (or NaN) is taken as 8000. display and scale_result are shared
  // with the plug-in and the editor and must not be null.
  TuneEngine(float sample_rate_hz, std::shared_ptr<TuneDisplay> display, std::shared_ptr<ScaleResult> scale_result);

  // One frame; non-finite input samples are read as 0.
  core::StereoFrame tick(core::StereoFrame input, const TuneSettings& settings) noexcept;
  // Back to the state after construction, without reallocating; the detected scale, the
  // latency fields and the output gain cache stay.
  void reset() noexcept;

  // Input delay + shifter latency + formant latency, in samples.
  std::uint64_t total_latency() const noexcept { return total_latency_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  float sample_rate_;
  std::shared_ptr<TuneDisplay> display_;
  std::shared_ptr<ScaleResult> scale_result_;
  std::uint64_t total_latency_ = 0;
  std::vector<core::StereoFrame> dry_;
  std::uint64_t dry_pos_ = 0;
};

}  // namespace brimholt::tune
