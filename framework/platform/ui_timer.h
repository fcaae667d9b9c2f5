// A periodic timer on the calling thread's event loop, for editors whose host offers no
// timer of its own (VST3 hosts on Windows have no run loop; some CLAP hosts offer no
// timer-support). On Windows it is a thread timer that fires while the thread dispatches
// its messages, as every host's UI thread does; elsewhere the system has no loop to lend,
// and start() gives nothing. [gui thread] Start, tick and stop on the same thread.
#pragma once

#include <functional>
#include <memory>

namespace brimholt::platform {

class UiTimer {
 public:
  // Calls `tick` about every `period_ms` milliseconds until the timer is destroyed; null
  // where the system has no such timer.
  static std::unique_ptr<UiTimer> start(unsigned period_ms, std::function<void()> tick);
  virtual ~UiTimer() = default;
};

}  // namespace brimholt::platform
