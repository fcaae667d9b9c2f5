// Dry-path delay line: construction and reset.
#include "brimholt_core/src/delay/delay_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/plugin/log.h"

namespace brimholt::core {

namespace {

float crossfade_step_for(float sample_rate_hz) {
  const float rate = std::fmax(sample_rate_hz, 1000.0f);  // NaN counts as 1000
  const float steps = std::round(rate * 0.005f);          // half away from zero
  return 1.0f / std::fmax(steps, 1.0f);
}

std::vector<StereoFrame> make_ring(std::uint64_t max_delay_frames) {
  if (max_delay_frames >= std::vector<StereoFrame>().max_size()) {
    brimholt::plugin::fatal("DelayLine: allocation of the delay ring failed (length overflows)");
  }
  return std::vector<StereoFrame>(static_cast<std::size_t>(max_delay_frames) + 1);
}

}  // namespace

DelayLine::DelayLine(float sample_rate_hz, std::uint64_t max_delay_frames)
    : frames_(make_ring(max_delay_frames)),
      delay_(max_delay_frames),
      crossfade_step_(crossfade_step_for(sample_rate_hz)) {}

void DelayLine::reset() noexcept {
  std::fill(frames_.begin(), frames_.end(), StereoFrame{});
  write_pos_ = 0;
  primed_ = false;
}

}  // namespace brimholt::core
