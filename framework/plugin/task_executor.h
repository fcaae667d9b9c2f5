// Background work for editors: one worker thread per process, tasks run in order.
// [gui or main thread] execute; never from the audio thread (it allocates).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace brimholt::plugin {

class TaskExecutor {
 public:
  TaskExecutor();
  ~TaskExecutor();
  TaskExecutor(const TaskExecutor&) = delete;
  TaskExecutor& operator=(const TaskExecutor&) = delete;

  void execute(std::function<void()> task);
  // Blocks until every task queued so far has run.
  void wait_idle();

  // The process-wide executor, started on first use.
  static TaskExecutor& shared();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace brimholt::plugin
