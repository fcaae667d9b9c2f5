// Parameter smoothing: a linear ramp to each new target.
// [audio thread] set_target/next/snap; no allocation, no locks.
//
// A smoother with time t at rate r reaches a new target in max(1, round(t * r)) equal
// steps and lands exactly on it; next() returns the target once no steps are left.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brimholt::plugin {

class Smoother {
 public:
  enum class Style : std::uint8_t { None, Linear };

  Smoother() = default;
  Smoother(Style style, float time_ms) : style_(style), time_ms_(time_ms) {}

  static Smoother none() { return {}; }
  static Smoother linear(float time_ms) { return {Style::Linear, time_ms}; }

  Style style() const { return style_; }
  float time_ms() const { return time_ms_; }

  // Starts a ramp from the current value to target.
  void set_target(float sample_rate, float target) {
    target_ = target;
    if (style_ == Style::None) {
      current_ = target;
      steps_left_ = 0;
      return;
    }
    steps_left_ = step_count(sample_rate);
    step_ = (target_ - current_) / static_cast<float>(steps_left_);
  }

  // Jumps to value and stops any ramp.
  void snap(float value) {
    current_ = value;
    target_ = value;
    steps_left_ = 0;
  }

  // Jumps to the current target.
  void snap_to_target() { snap(target_); }

  // Advances one sample and returns the new value.
  float next() {
    if (steps_left_ > 0) {
      --steps_left_;
      current_ = steps_left_ == 0 ? target_ : current_ + step_;
    }
    return current_;
  }

  // Advances n samples (the same steps as n calls of next()).
  void advance(std::uint32_t n) {
    for (; n > 0 && steps_left_ > 0; --n) next();
  }

  // Advances n samples and writes the values to out.
  void next_block(float* out, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) out[i] = next();
  }

  // The value the last next() returned (the target while no ramp runs).
  float current() const { return current_; }
  float target() const { return target_; }
  std::uint32_t steps_left() const { return steps_left_; }
  bool is_smoothing() const { return steps_left_ > 0; }

  std::uint32_t step_count(float sample_rate) const {
    const double steps = std::round(static_cast<double>(time_ms_) / 1000.0 * static_cast<double>(sample_rate));
    if (!(steps >= 1.0)) return 1;
    return steps > 4.0e9 ? 4000000000u : static_cast<std::uint32_t>(steps);
  }

 private:
  Style style_ = Style::None;
  float time_ms_ = 0.0f;
  float current_ = 0.0f;
  float target_ = 0.0f;
  float step_ = 0.0f;
  std::uint32_t steps_left_ = 0;
};

}  // namespace brimholt::plugin
