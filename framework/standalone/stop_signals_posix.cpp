#include "framework/standalone/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>

#include "framework/plugin/log.h"

namespace brimholt::standalone {

namespace {

std::atomic<int> g_write_fd{-1};
std::atomic<int> g_signal{0};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free atomics");

void wake(int fd) {
  if (fd < 0) return;
  const char byte = 1;
  // A full pipe already wakes the loop; nothing else can go wrong worth handling here.
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

extern "C" void on_stop_signal(int signal) {
  const int saved_errno = errno;
  int expected = 0;
  g_signal.compare_exchange_strong(expected, signal);
  g_requested.store(true);
  wake(g_write_fd.load());
  errno = saved_errno;
}

}  // namespace

struct StopSignals::Previous {
  struct sigaction on_int {};
  struct sigaction on_term {};
};

StopSignals::StopSignals() : previous_(std::make_unique<Previous>()) {
  assert(g_write_fd.load() < 0 && "one StopSignals at a time");
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without the pipe the loop still sees the flag at its next timeout.
    plugin::log_warn("Could not create the stop pipe; stopping may take a moment");
  } else {
    read_fd_ = fds[0];
    write_fd_ = fds[1];
  }
  g_signal.store(0);
  g_requested.store(false);
  g_write_fd.store(write_fd_);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_->on_int);
  sigaction(SIGTERM, &action, &previous_->on_term);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previous_->on_int, nullptr);
  sigaction(SIGTERM, &previous_->on_term, nullptr);
  g_write_fd.store(-1);
  if (read_fd_ >= 0) close(read_fd_);
  if (write_fd_ >= 0) close(write_fd_);
}

bool StopSignals::requested() const { return g_requested.load(); }

int StopSignals::signal_number() const { return g_signal.load(); }

void StopSignals::request() {
  g_requested.store(true);
  wake(g_write_fd.load());
}

}  // namespace brimholt::standalone
