#include "framework/platform/ui_timer.h"

namespace brimholt::platform {

// X11 hosts pump editors through their own timers and descriptors.
std::unique_ptr<UiTimer> UiTimer::start(unsigned /*period_ms*/, std::function<void()> /*tick*/) { return nullptr; }

}  // namespace brimholt::platform
