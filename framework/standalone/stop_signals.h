// SIGINT and SIGTERM as a stop request the main loop can wait on: the handlers write to a
// pipe whose read end polls readable. One instance at a time; it restores the previous
// handlers when destroyed. [main thread] except request() and the handlers ([any thread],
// async-signal-safe).
#pragma once

#include <atomic>
#include <csignal>

namespace brimholt::standalone {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop was requested.
  int fd() const { return read_fd_; }
  bool requested() const;
  // The signal that asked to stop, 0 for request() or none.
  int signal_number() const;
  // Asks to stop as a signal would.
  void request();

 private:
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct sigaction previous_int_ {};
  struct sigaction previous_term_ {};
};

}  // namespace brimholt::standalone
