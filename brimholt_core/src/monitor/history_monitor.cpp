// History monitor: clearing.
#include "brimholt_core/src/monitor/history_monitor.h"

namespace brimholt::core {

void HistoryMonitor::clear() noexcept {
  constexpr auto r = std::memory_order_relaxed;
  for (std::size_t i = 0; i < kFrames; ++i) {
    dry_left_[i].store(0.0f, r);
    dry_right_[i].store(0.0f, r);
    output_left_[i].store(0.0f, r);
    output_right_[i].store(0.0f, r);
  }
  index_.store(0, r);
}

}  // namespace brimholt::core
