#include "brimholt_op6/src/dsp/op6_engine.h"

namespace brimholt::op6 {

namespace {

// The one-pole coefficient of a time constant in seconds at `rate`.
float one_pole(float seconds, float rate) noexcept { return std::exp(-1.0f / (seconds * rate)); }

}  // namespace

Op6Engine::Op6Engine(float sample_rate_hz)
    : delay_(sample_rate_hz, 0),
      sample_rate_(sample_rate_hz),
      memory_coefficient_(one_pole(0.3f, sample_rate_hz)),
      memory_input_(1.0f - memory_coefficient_),
      attack_coefficient_(one_pole(0.01f, sample_rate_hz)),
      attack_input_(1.0f - attack_coefficient_),
      fast_release_(std::exp(-1.0f / (0.06f * sample_rate_hz))),
      makeup_bits_(0xffffffffu),  // a NaN no parameter holds: the first sample computes it
      makeup_linear_(1.0f) {}

void Op6Engine::reset() noexcept {
  envelope_ = 0.0f;
  memory_ = 0.0f;
  gain_ = 1.0f;
  detector_level_ = 0.0f;
  delay_.reset();
}

}  // namespace brimholt::op6
