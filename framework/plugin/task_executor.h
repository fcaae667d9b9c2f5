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

  // Queues a task; once the executor was stopped, runs it on the calling thread instead.
  void execute(std::function<void()> task);
  // Blocks until every task queued so far has run.
  void wait_idle();
  // Runs what is queued and stops the worker. A plug-in module calls it (through
  // stop_shared) when the host is done with it, before the module is unloaded: on Windows
  // a worker cannot be joined while the system unloads the module or ends the process.
  void stop();

  // The process-wide executor (the module's, in a plug-in), started on first use.
  static TaskExecutor& shared();
  // Stops the shared executor if it was ever started.
  static void stop_shared();

 private:
  void run();
  void run_task(std::function<void()>& task);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace brimholt::plugin
