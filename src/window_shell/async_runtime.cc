/*
 * Runs queued tasks on a pool of worker threads that start on the first spawn, all guarded by one
 * mutex; the destructor sets the stop flag, wakes every worker and joins them once the queue has
 * drained.
 */
#include "window_shell/async_runtime.h"

#include <algorithm>

namespace korvel::window_shell {

AsyncRuntime::AsyncRuntime(unsigned worker_count)
    : worker_count_(worker_count != 0 ? worker_count
                                      : std::max(2u, std::thread::hardware_concurrency())) {}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Workers start lazily under the lock, so a runtime that is never given a task creates no
    // threads.
    if (workers_.empty()) start_locked();
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void AsyncRuntime::start_locked() {
  workers_.reserve(worker_count_);
  for (unsigned i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { work(); });
}

void AsyncRuntime::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The task runs outside the lock so other workers can take tasks meanwhile.
    task();
  }
}

}  // namespace korvel::window_shell
