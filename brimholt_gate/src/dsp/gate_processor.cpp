// The gate processor's state changes outside the per-sample path.
#include "brimholt_gate/src/dsp/gate_processor.h"

namespace brimholt::gate {

void GateProcessor::initialize(float sample_rate_hz) noexcept {
  reset();
  sample_rate_ = sample_rate_hz;
  cached_time_ms_ = std::numeric_limits<float>::quiet_NaN();
  cached_coefficient_ = 0.0f;
}

void GateProcessor::reset() noexcept {
  gain_ = 1.0f;
  hold_remaining_ = 0;
  lanes_ = {};
}

}  // namespace brimholt::gate
