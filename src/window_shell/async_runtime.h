#pragma once
// The asynchronous runtime: a pool of worker threads, started when first needed, that runs
// tasks (content requests, the second-launch callback, long commands) off the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvel::window_shell {

class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned worker_count = 0);  // 0: one a core, at least two
  ~AsyncRuntime();  // finishes the queued tasks, then joins the workers
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);

 private:
  void start_locked();
  void work();

  unsigned worker_count_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace korvel::window_shell
