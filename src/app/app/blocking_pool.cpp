#include "app/app/blocking_pool.h"

#include <system_error>
#include <thread>
#include <utility>

namespace app {

BlockingPool::BlockingPool(std::size_t limit, std::chrono::steady_clock::duration idle_end)
    : limit_(limit), idle_end_(idle_end) {}

BlockingPool::~BlockingPool() { join(); }

void BlockingPool::post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopped_) return;
  queue_.push_back(std::move(job));
  // Every idle thread takes one job once woken.
  if (queue_.size() <= idle_) {
    work_.notify_one();
    return;
  }
  if (threads_ >= limit_) return;
  try {
    // Detached: a thread leaves its count as its last touch of the pool,
    // and the pool waits for the count to reach zero before it goes.
    std::thread([this] { serve(); }).detach();
    ++threads_;
  } catch (const std::system_error&) {
    // The system has no thread to spare: the job waits for a running one.
  }
}

void BlockingPool::serve() {
  std::unique_lock lock(mutex_);
  while (!stopped_) {
    if (queue_.empty()) {
      if (joining_) break;
      ++idle_;
      const bool woken = work_.wait_for(lock, idle_end_, [&] { return !queue_.empty() || stopped_ || joining_; });
      --idle_;
      if (!woken) break;
      continue;
    }
    auto job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    // What the job holds goes before the lock is taken again.
    job = nullptr;
    lock.lock();
  }
  --threads_;
  ended_.notify_all();
}

void BlockingPool::stop() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  stopped_ = true;
  dropped.swap(queue_);
  work_.notify_all();
}

void BlockingPool::join() {
  std::unique_lock lock(mutex_);
  joining_ = true;
  work_.notify_all();
  ended_.wait(lock, [&] { return threads_ == 0; });
}

std::size_t BlockingPool::threads() {
  std::lock_guard lock(mutex_);
  return threads_;
}

}  // namespace app
