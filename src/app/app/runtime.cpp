#include "app/app/runtime.h"

#include <algorithm>
#include <memory>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace app {
namespace {

using namespace std::chrono_literals;

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// Generous: each waiting job holds a thread, and the pool is only bounded so
// that a flood cannot exhaust the system's threads.
constexpr unsigned blocking_limit = 512;
// Dialogs are modal and few; a handful at once is already more than a user
// can ask for.
constexpr unsigned dialog_limit = 8;
// How long a thread with nothing to do waits for work before it ends.
constexpr auto idle_end = 10s;

}  // namespace

Runtime::Runtime() : Runtime(processors(), blocking_limit) {}

Runtime::Runtime(unsigned workers, unsigned blocking, BlockingPool::ThreadStarter start_thread)
    : workers_(workers),
      blocking_(blocking, idle_end, start_thread),
      dialogs_(dialog_limit, idle_end, start_thread),
      apart_(1, idle_end, std::move(start_thread)) {}

Runtime::~Runtime() {
  workers_.join();
  blocking_.join();
  dialogs_.join();
  apart_.join();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

bool Runtime::spawn_blocking(std::function<void()> job) { return blocking_.post(std::move(job)); }

bool Runtime::spawn_dialog(std::function<void()> job) { return dialogs_.post(std::move(job)); }

bool Runtime::spawn_apart(std::function<void()> job) { return apart_.post(std::move(job)); }

asio::thread_pool& Runtime::own_thread() {
  std::lock_guard lock(own_mutex_);
  return *own_.emplace_back(std::make_unique<asio::thread_pool>(1));
}

void Runtime::stop() {
  workers_.stop();
  blocking_.stop();
  dialogs_.stop();
  apart_.stop();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->stop();
  workers_.join();
  blocking_.join();
  dialogs_.join();
  apart_.join();
  for (auto& thread : own_) thread->join();
}

void Runtime::after(std::chrono::steady_clock::duration delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(workers_, delay);
  timer->async_wait([timer, task = std::move(task)](std::error_code error) {
    if (!error) task();
  });
}

}  // namespace app
