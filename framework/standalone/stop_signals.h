// SIGINT and SIGTERM (on Windows: Ctrl+C, Ctrl+Break and closing the console) as a stop
// request the main loop can wait on: on POSIX systems the handlers write to a pipe whose read
// end polls readable; on Windows there is no descriptor and the loop sees the request at its
// next turn. One instance at a time; it restores the previous handlers when destroyed.
// [main thread] except request() and the handlers ([any thread], async-signal-safe).
#pragma once

#include <atomic>
#include <memory>

namespace brimholt::standalone {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a stop was requested; -1 where the system has none.
  int fd() const { return read_fd_; }
  bool requested() const;
  // The signal that asked to stop, 0 for request() or none.
  int signal_number() const;
  // Asks to stop as a signal would.
  void request();

 private:
  struct Previous;  // the handlers to restore
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::unique_ptr<Previous> previous_;
};

}  // namespace brimholt::standalone
