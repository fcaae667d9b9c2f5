// The transient shaper's signal path, one stereo frame at a time. Each channel has its own
// detector: a fast and a slow one-pole follower of the rectified signal. Their positive
// difference is the front edge ("attack"), the slow follower the body ("sustain"); both are
// bent by a curve, weighted by their amounts and turned into a gain on the input sample. A
// guard then holds the shaped peaks, the mix blends (or, above 1, extrapolates) input and
// shaped signal, the output gain follows, and the 5 ms bypass and delta crossfades run
// against the dry input (a zero-delay core delay line). The channels are not linked; the
// engine adds no latency. Non-finite input samples are read as 0; results that are not
// normal numbers leave as 0.
//
// Every coefficient is computed from the durations of the sample it serves, so automated
// durations act sample-accurately.
//
// [audio thread] process, process_frame and reset: noexcept, no allocation, no locks.
// Construction: [main thread, not processing] (the plug-in's constructor and initialize).
#pragma once

#include "brimholt_core/src/delay/delay_line.h"
#include "brimholt_whack/src/dsp/transient/shaper_controls.h"

namespace brimholt::whack {

inline constexpr float kMinEngineRate = 1000.0f;
inline constexpr float kMinAttackSeconds = 0.0005f;
inline constexpr float kMinSustainSeconds = 0.01f;
inline constexpr float kLimitKnee = 0.95f;

// The guard applied to a shaped sample: 0 leaves it, 2 bends everything above 0.95 towards
// (never reaching) 1.0, any other value clips it to [-1, 1].
float guard_sample(float w, std::uint8_t guard) noexcept;

class TransientDetector {
 public:
  // Rate max(sample_rate_hz, 1000) (NaN gives 1000), both followers at 0.
  explicit TransientDetector(float sample_rate_hz);

  // Followers to 0; the rate stays.
  void reset() noexcept {
    fast_ = 0.0f;
    slow_ = 0.0f;
  }

  // Updates both followers with |x| and returns the shaped and guarded sample.
  float process(float x, const ShaperControls& c) noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  float fast() const noexcept { return fast_; }
  float slow() const noexcept { return slow_; }

 private:
  float sample_rate_;
  float fast_ = 0.0f;
  float slow_ = 0.0f;
};

class TransientEngine {
 public:
  // A zero-delay dry line and both detectors at max(sample_rate_hz, 1000).
  explicit TransientEngine(float sample_rate_hz);

  // Both detectors' followers to 0, the dry line cleared with its crossfades unprimed (the
  // next frame takes bypass and delta at once).
  void reset() noexcept;

  core::StereoFrame process_frame(core::StereoFrame input, const ShaperControls& c) noexcept;

  float sample_rate() const noexcept { return left_.sample_rate(); }
  const TransientDetector& left() const noexcept { return left_; }
  const TransientDetector& right() const noexcept { return right_; }
  const core::DelayLine& dry() const noexcept { return dry_; }

 private:
  core::DelayLine dry_;
  TransientDetector left_;
  TransientDetector right_;
};

}  // namespace brimholt::whack
