#include "framework/platform/thread_clock.h"

#include <time.h>

namespace brimholt::platform {

double thread_work_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace brimholt::platform
