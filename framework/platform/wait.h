// Waiting for descriptors to become ready, for the main loops and test hosts that watch an
// editor's event descriptor. Windows builds have no such descriptors (their editors and stop
// requests wake nothing): waiting there is sleeping for the timeout. [any thread]
#pragma once

#include <initializer_list>

namespace brimholt::platform {

// Returns once any of the descriptors (negative ones are skipped) is readable, or after
// timeout_ms.
void wait_readable(std::initializer_list<int> fds, int timeout_ms);

struct Readiness {
  bool read = false;
  bool write = false;
  bool error = false;
};
// What the descriptor is ready for now, without waiting.
Readiness readiness(int fd, bool want_read, bool want_write);

}  // namespace brimholt::platform
