#include "framework/platform/thread_clock.h"

#include <windows.h>

namespace brimholt::platform {

double thread_work_seconds() {
  static const double period = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * period;
}

}  // namespace brimholt::platform
