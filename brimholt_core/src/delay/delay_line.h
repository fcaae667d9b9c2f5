// Latency-aligned dry path with the 5 ms bypass and delta crossfades every product uses.
// The per-sample step (push, advance_mix and the output rule) is inline so that each
// engine's per-sample function calls it directly.
// [audio thread] push, advance_mix, reset and delay_output: noexcept, no allocation, no locks.
// Construction: [main thread, not processing] (the engine's constructor or initialize).
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

#include "brimholt_core/src/numeric/sample_guards.h"

namespace brimholt::core {

struct StereoFrame {
  float left = 0.0f;
  float right = 0.0f;
};

// Crossfade positions: bypass 0 (processed) .. 1 (dry); delta 0 (normal) .. 1 (difference).
struct CrossfadeMix {
  float bypass = 0.0f;
  float delta = 0.0f;
};

class DelayLine {
 public:
  // A ring of max_delay_frames + 1 zero frames with the delay at its maximum. The crossfade
  // step is 1 / max(round(max(sample_rate_hz, 1000) * 0.005), 1); a NaN rate counts as 1000.
  DelayLine(float sample_rate_hz, std::uint64_t max_delay_frames);

  // Clears the ring and unprimes the mixes, so the next advance_mix jumps to its targets.
  // The delay, the step and the mix values are kept.
  void reset() noexcept;

  // Stores input (as received) and returns the frame pushed delay() calls earlier.
  StereoFrame push(StereoFrame input) noexcept {
    const std::uint64_t size = frames_.size();
    assert(write_pos_ < size);
    frames_[write_pos_] = input;
    const std::uint64_t d = delay_ < size - 1 ? delay_ : size - 1;
    std::uint64_t read = write_pos_ + size - d;
    if (read >= size) read -= size;
    write_pos_ = write_pos_ + 1 == size ? 0 : write_pos_ + 1;
    return frames_[read];
  }

  // Moves both mixes one step towards their switch states (or jumps there on the first call
  // after construction or reset) and returns them.
  CrossfadeMix advance_mix(bool bypass, bool delta) noexcept {
    const float bypass_target = bypass ? 1.0f : 0.0f;
    const float delta_target = delta ? 1.0f : 0.0f;
    if (!primed_) {
      mix_ = {bypass_target, delta_target};
      primed_ = true;
    } else {
      mix_.bypass = step_towards(mix_.bypass, bypass_target);
      mix_.delta = step_towards(mix_.delta, delta_target);
    }
    return mix_;
  }

  // Frames of delay applied by push; values above max_delay() act as max_delay().
  void set_delay(std::uint64_t frames) noexcept { delay_ = frames; }
  std::uint64_t delay() const noexcept { return delay_; }
  std::uint64_t max_delay() const noexcept { return frames_.size() - 1; }
  float crossfade_step() const noexcept { return crossfade_step_; }
  CrossfadeMix mix() const noexcept { return mix_; }

 private:
  float step_towards(float m, float target) const noexcept {
    if (crossfade_step_ >= std::fabs(target - m)) return target;
    return target > m ? m + crossfade_step_ : m - crossfade_step_;
  }

  std::vector<StereoFrame> frames_;
  std::uint64_t write_pos_ = 0;
  std::uint64_t delay_ = 0;
  float crossfade_step_ = 1.0f;
  CrossfadeMix mix_{};
  bool primed_ = false;
};

// The output rule for one channel: processed sample wet (output gain included) against the
// aligned dry sample. Bypass wins over delta; delta plays wet minus dry. Results that are
// not normal numbers become 0.
inline float delay_output(float wet, float dry, CrossfadeMix mix) noexcept {
  return zero_if_not_normal((wet - mix.delta * dry) * (1.0f - mix.bypass) + mix.bypass * dry);
}

}  // namespace brimholt::core
