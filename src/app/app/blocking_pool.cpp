#include "app/app/blocking_pool.h"

#include <system_error>
#include <thread>
#include <utility>

namespace app {

bool BlockingPool::start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

BlockingPool::BlockingPool(std::size_t limit, std::chrono::steady_clock::duration idle_end,
                           ThreadStarter start_thread)
    : limit_(limit), idle_end_(idle_end), start_thread_(std::move(start_thread)) {}

BlockingPool::~BlockingPool() { join(); }

bool BlockingPool::post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  if (stopped_) return true;
  queue_.push_back(std::move(job));
  // Every idle thread takes one job once woken.
  if (queue_.size() <= idle_) {
    work_.notify_one();
    return true;
  }
  if (threads_ >= limit_) return true;
  // Detached: a thread leaves its count as its last touch of the pool, and
  // the pool waits for the count to reach zero before it goes.
  if (start_thread_([this] { serve(); })) {
    ++threads_;
    return true;
  }
  // A running thread takes the job once it is free. With none alive nothing
  // ever would, and the job's caller would wait for good.
  if (threads_ > 0) return true;
  // Dropped outside the lock: what the job holds may reach for the pool.
  auto refused = std::move(queue_.back());
  queue_.pop_back();
  lock.unlock();
  return false;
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
