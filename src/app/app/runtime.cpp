#include "app/app/runtime.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace app {
namespace {

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

Runtime::Runtime() : Runtime(processors(), std::max(4u, processors())) {}

Runtime::Runtime(unsigned workers, unsigned blocking) : workers_(workers), blocking_(blocking) {}

Runtime::~Runtime() {
  workers_.join();
  blocking_.join();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> job) { asio::post(blocking_, std::move(job)); }

void Runtime::spawn_apart(std::function<void()> job) {
  asio::thread_pool* lane = nullptr;
  {
    std::lock_guard lock(own_mutex_);
    if (!apart_) apart_ = own_.emplace_back(std::make_unique<asio::thread_pool>(1)).get();
    lane = apart_;
  }
  asio::post(*lane, std::move(job));
}

asio::thread_pool& Runtime::own_thread() {
  std::lock_guard lock(own_mutex_);
  return *own_.emplace_back(std::make_unique<asio::thread_pool>(1));
}

void Runtime::stop() {
  workers_.stop();
  blocking_.stop();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->stop();
  workers_.join();
  blocking_.join();
  for (auto& thread : own_) thread->join();
}

void Runtime::after(std::chrono::steady_clock::duration delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(workers_, delay);
  timer->async_wait([timer, task = std::move(task)](std::error_code error) {
    if (!error) task();
  });
}

}  // namespace app
