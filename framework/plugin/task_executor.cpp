#include "framework/plugin/task_executor.h"

#include <atomic>

#include "framework/platform/process_exit.h"
#include "framework/plugin/log.h"

namespace brimholt::plugin {

TaskExecutor::TaskExecutor() : worker_([this] { run(); }) {}

TaskExecutor::~TaskExecutor() {
  if (!worker_.joinable()) return;
  if (platform::process_is_exiting()) {
    // The system already ended the worker with the process: there is nothing to join.
    worker_.detach();
    return;
  }
  stop();
}

void TaskExecutor::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TaskExecutor::execute(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!stop_) {
      tasks_.push_back(std::move(task));
      wake_.notify_one();
      return;
    }
  }
  run_task(task);
}

void TaskExecutor::run_task(std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log_error("Background task failed: {}", e.what());
  }
}

void TaskExecutor::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void TaskExecutor::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
    if (tasks_.empty() && stop_) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    run_task(task);
    lock.lock();
    busy_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
}

namespace {
std::atomic<TaskExecutor*> g_shared{nullptr};
}  // namespace

TaskExecutor& TaskExecutor::shared() {
  static TaskExecutor executor;
  g_shared.store(&executor, std::memory_order_release);
  return executor;
}

void TaskExecutor::stop_shared() {
  if (TaskExecutor* executor = g_shared.load(std::memory_order_acquire)) executor->stop();
}

}  // namespace brimholt::plugin
