#include "framework/plugin/task_executor.h"

#include "framework/plugin/log.h"

namespace brimholt::plugin {

TaskExecutor::TaskExecutor() : worker_([this] { run(); }) {}

TaskExecutor::~TaskExecutor() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void TaskExecutor::execute(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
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
    try {
      task();
    } catch (const std::exception& e) {
      log_error("Background task failed: {}", e.what());
    }
    lock.lock();
    busy_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
}

TaskExecutor& TaskExecutor::shared() {
  static TaskExecutor executor;
  return executor;
}

}  // namespace brimholt::plugin
