#include "framework/platform/wait.h"

#include <poll.h>

#include <array>

namespace brimholt::platform {

void wait_readable(std::initializer_list<int> fds, int timeout_ms) {
  std::array<pollfd, 8> p{};
  nfds_t n = 0;
  for (const int fd : fds) {
    if (n == p.size()) break;
    p[n++] = pollfd{fd, POLLIN, 0};  // negative descriptors are ignored by poll
  }
  poll(p.data(), n, timeout_ms);
}

Readiness readiness(int fd, bool want_read, bool want_write) {
  pollfd p{fd, static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0)), 0};
  if (poll(&p, 1, 0) <= 0) return {};
  return {(p.revents & POLLIN) != 0, (p.revents & POLLOUT) != 0, (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0};
}

}  // namespace brimholt::platform
