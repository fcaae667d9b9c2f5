// The duck engine's state changes outside the per-sample path.
#include "brimholt_duck/src/dsp/duck_engine.h"

namespace brimholt::duck {

void DuckEngine::prepare(float sample_rate_hz) noexcept {
  sample_rate_ = sample_rate_hz;
  decay_ = std::exp(-1.0f / (0.1f * sample_rate_hz));
  reset();
}

void DuckEngine::reset() noexcept {
  phase_ = 0.0;
  tempo_ = kDefaultTempo;
  lanes_ = {};
  envelope_ = 0.0f;
  running_ = false;
  armed_ = true;
}

}  // namespace brimholt::duck
