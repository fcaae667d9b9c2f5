#include "framework/platform/ui_timer.h"

#include <map>
#include <utility>

#include <windows.h>

namespace brimholt::platform {

namespace {

class ThreadTimer;

// The running timers of this thread by id: a thread timer's callback gets only its id.
std::map<UINT_PTR, ThreadTimer*>& timers() {
  thread_local std::map<UINT_PTR, ThreadTimer*> map;
  return map;
}

class ThreadTimer final : public UiTimer {
 public:
  explicit ThreadTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~ThreadTimer() override {
    if (id_ == 0) return;
    KillTimer(nullptr, id_);
    timers().erase(id_);
  }

  bool start(unsigned period_ms) {
    id_ = SetTimer(nullptr, 0, period_ms, &ThreadTimer::fired);
    if (id_ == 0) return false;
    timers()[id_] = this;
    return true;
  }

 private:
  static void CALLBACK fired(HWND, UINT, UINT_PTR id, DWORD) {
    const auto it = timers().find(id);
    if (it == timers().end()) return;
    // A copy: the tick may destroy this timer.
    const std::function<void()> tick = it->second->tick_;
    if (tick) tick();
  }

  std::function<void()> tick_;
  UINT_PTR id_ = 0;
};

}  // namespace

std::unique_ptr<UiTimer> UiTimer::start(unsigned period_ms, std::function<void()> tick) {
  auto timer = std::make_unique<ThreadTimer>(std::move(tick));
  if (!timer->start(period_ms == 0 ? 1 : period_ms)) return nullptr;
  return timer;
}

}  // namespace brimholt::platform
