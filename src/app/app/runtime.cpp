#include "app/app/runtime.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "app/app/descriptors.h"

namespace app {
namespace {

using namespace std::chrono_literals;

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// Dialogs are modal and few; a handful at once is already more than a user
// can ask for.
constexpr unsigned dialog_limit = 8;
// How long a thread with nothing to do waits for work before it ends.
constexpr auto idle_end = 10s;

}  // namespace

Runtime::Runtime() : Runtime(processors(), lanes_for(descriptor_limit())) {}

Runtime::Runtime(unsigned workers, Lanes lanes, BlockingPool::ThreadStarter start_thread)
    : workers_(workers),
      blocking_(lanes.blocking, idle_end, start_thread),
      network_(lanes.network, idle_end, start_thread),
      network_wait_(lanes.network_wait),
      dialogs_(dialog_limit, idle_end, start_thread),
      apart_(1, idle_end, std::move(start_thread)) {}

Runtime::~Runtime() {
  workers_.join();
  blocking_.join();
  network_.join();
  dialogs_.join();
  apart_.join();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

bool Runtime::spawn_blocking(std::function<void()> job) { return blocking_.post(std::move(job)); }

bool Runtime::spawn_network(std::function<void()> job, std::function<void()> late) {
  // Whichever comes first, the job's turn or the end of its wait, runs; the
  // other finds the turn taken. The wait is set before the job can start,
  // and it and its cancelling run on one strand.
  struct Turn {
    explicit Turn(asio::strand<asio::thread_pool::executor_type> strand) : wait(std::move(strand)) {}
    asio::steady_timer wait;
    std::atomic<bool> taken{false};
  };
  auto turn = std::make_shared<Turn>(asio::make_strand(workers_));
  const auto end_wait = [turn] {
    asio::post(turn->wait.get_executor(), [turn] { turn->wait.cancel(); });
  };
  turn->wait.expires_after(network_wait_);
  turn->wait.async_wait([turn, late = std::move(late)](std::error_code error) {
    if (!error && !turn->taken.exchange(true)) late();
  });
  const bool queued = network_.post([turn, end_wait, job = std::move(job)] {
    if (turn->taken.exchange(true)) return;
    end_wait();
    job();
  });
  if (!queued) {
    turn->taken = true;
    end_wait();
  }
  return queued;
}

bool Runtime::spawn_dialog(std::function<void()> job) { return dialogs_.post(std::move(job)); }

bool Runtime::spawn_apart(std::function<void()> job) { return apart_.post(std::move(job)); }

asio::thread_pool& Runtime::own_thread() {
  std::lock_guard lock(own_mutex_);
  return *own_.emplace_back(std::make_unique<asio::thread_pool>(1));
}

void Runtime::stop() {
  workers_.stop();
  blocking_.stop();
  network_.stop();
  dialogs_.stop();
  apart_.stop();
  std::lock_guard lock(own_mutex_);
  for (auto& thread : own_) thread->stop();
  workers_.join();
  blocking_.join();
  network_.join();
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
