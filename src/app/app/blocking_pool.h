#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace app {

// Threads for work that blocks (network calls, files, the store, dialogs
// waited on). A job starts at once, on an idle thread or on a new one, so
// that no job waits in line behind unrelated ones that block for long; only
// beyond `limit` threads do jobs wait for one to come free. A thread that has
// had nothing to do for `idle_end` ends.
class BlockingPool {
 public:
  // Starts a detached thread that runs `body`; false when the system has no
  // thread to spare.
  using ThreadStarter = std::function<bool(std::function<void()> body)>;
  static bool start_detached(std::function<void()> body);

  BlockingPool(std::size_t limit, std::chrono::steady_clock::duration idle_end,
               ThreadStarter start_thread = start_detached);
  // Runs every queued job and waits for the threads to end.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // False when no thread can run the job: none is alive and a new one
  // cannot be started. The job is then dropped unrun, and the caller answers
  // for it. Once the pool has stopped the job is dropped too, quietly: the
  // process is ending.
  [[nodiscard]] bool post(std::function<void()> job);
  // Drops the queued jobs and every later one; the running ones end on
  // their own.
  void stop();
  // Waits until every queued job has run and every thread has ended.
  void join();

  // Threads alive now, idle or busy.
  std::size_t threads();

 private:
  void serve();

  const std::size_t limit_;
  const std::chrono::steady_clock::duration idle_end_;
  const ThreadStarter start_thread_;
  std::mutex mutex_;
  std::condition_variable work_;   // a job is queued, or the pool ends
  std::condition_variable ended_;  // a thread ended
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopped_ = false;  // no job runs any more
  bool joining_ = false;  // threads end once nothing is queued
};

}  // namespace app
