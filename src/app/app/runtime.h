#pragma once

#include <chrono>
#include <functional>

#include <asio/thread_pool.hpp>

namespace app {

// The asynchronous runtime: worker threads (one per processor) for the
// background tasks, the commands that wait and the timers, and a separate
// pool for blocking work, so that a blocked job never holds up a task.
class Runtime {
 public:
  Runtime();
  Runtime(unsigned workers, unsigned blocking);
  // Joins both pools after their queued work; tasks that never end keep it
  // waiting, which is why the program leaves without destroying it.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool& workers() { return workers_; }
  asio::thread_pool& blocking() { return blocking_; }

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> job);
  // Runs `task` on a worker once `delay` has passed.
  void after(std::chrono::steady_clock::duration delay, std::function<void()> task);

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace app
