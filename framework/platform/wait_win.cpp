#include "framework/platform/wait.h"

#include <windows.h>

namespace brimholt::platform {

void wait_readable(std::initializer_list<int> /*fds*/, int timeout_ms) {
  Sleep(static_cast<DWORD>(timeout_ms > 0 ? timeout_ms : 0));
}

Readiness readiness(int /*fd*/, bool /*want_read*/, bool /*want_write*/) { return {}; }

}  // namespace brimholt::platform
