// The gate processor's state changes outside the per-sample path.
#include "brimholt_gate/src/dsp/gate_processor.h"

#include <cmath>
#include <limits>

namespace brimholt::gate {

void GateProcessor::initialize(float sample_rate_hz) noexcept {
  reset();
  sample_rate_ = sample_rate_hz;
  hold_cached_ = false;  // hold counts depend on the rate
  cached_time_ms_ = std::numeric_limits<float>::quiet_NaN();
  cached_coefficient_ = 0.0f;
}

void GateProcessor::reset() noexcept {
  gain_ = 1.0f;
  hold_remaining_ = 0;
  lanes_ = {};
}

void GateProcessor::make_bounds(const GateSettings& s) noexcept {
  constexpr double kMargin = 0.01;
  const double threshold = std::pow(10.0, static_cast<double>(s.threshold_db) / 20.0);
  const bool finite = std::isfinite(threshold) && threshold > 0.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bounds_.open = static_cast<float>(finite ? threshold * (1.0 + kMargin) : nan);
  bounds_.closed = static_cast<float>(finite ? threshold * (1.0 - kMargin) : nan);
  // Where (level - threshold) x (ratio - 1) reaches -range: range / (ratio - 1) dB under the
  // threshold. The gain there is the law's own expression for a bounded product.
  const double slope = static_cast<double>(s.ratio) - 1.0;
  const double depth_db = static_cast<double>(s.range_db) / slope;
  const double deep = std::pow(10.0, (static_cast<double>(s.threshold_db) - depth_db) / 20.0);
  const bool deep_ok = finite && slope > 0.0 && std::isfinite(depth_db) && s.range_db >= 0.0f && std::isfinite(deep);
  bounds_.deep = static_cast<float>(deep_ok ? deep * (1.0 - kMargin) : nan);
  bounds_.deep_target = std::pow(10.0f, -s.range_db / 20.0f);
  bounds_.ready = true;
}

}  // namespace brimholt::gate
