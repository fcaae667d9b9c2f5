// Clearing the lanes and storing their rate.
#include "brimholt_effects/src/lib/signal_lanes.h"

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::effects {

void SignalLanes::clear() noexcept {
  audio_staged_.store(false, std::memory_order_relaxed);
  ring_.restart();
}

void SignalLanes::set_sample_rate(float host_rate_hz) noexcept {
  sample_rate_.store(core::saturating_cast<std::uint32_t>(host_rate_hz), std::memory_order_relaxed);
}

}  // namespace brimholt::effects
