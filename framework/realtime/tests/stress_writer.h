// A writer thread for the stress tests: runs a body until the scope ends, also when an
// assertion leaves the test early.
#pragma once

#include <atomic>
#include <thread>

namespace brimholt::realtime::testing {

class StressWriter {
 public:
  template <class F>
  explicit StressWriter(F body) : thread_([this, body] { body(stop_); }) {}
  StressWriter(const StressWriter&) = delete;
  StressWriter& operator=(const StressWriter&) = delete;
  ~StressWriter() { stop(); }

  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace brimholt::realtime::testing
