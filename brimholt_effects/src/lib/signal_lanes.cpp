// Clearing the lanes and storing their rate.
#include "brimholt_effects/src/lib/signal_lanes.h"

#include "brimholt_core/src/numeric/saturating_cast.h"

namespace brimholt::effects {

namespace {

void zero(std::array<SignalLanes::Ring, SignalLanes::kLaneCount>& rings) noexcept {
  for (auto& ring : rings)
    for (auto& slot : ring) slot.store(0.0f, std::memory_order_relaxed);
}

}  // namespace

SignalLanes::SignalLanes() noexcept { clear(); }

void SignalLanes::clear() noexcept {
  zero(detectors_);
  zero(audio_);
  position_.store(0, std::memory_order_relaxed);
}

void SignalLanes::set_sample_rate(float host_rate_hz) noexcept {
  sample_rate_.store(core::saturating_cast<std::uint32_t>(host_rate_hz), std::memory_order_relaxed);
}

}  // namespace brimholt::effects
