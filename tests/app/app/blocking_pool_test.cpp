/*
 * Checks the pool's thread limit, the end of idle threads, stop and join, and what happens when no
 * thread can be started. Most tests hold a job inside a Gate, which keeps a thread busy at a known
 * point while more jobs are posted. What the jobs touch is declared before the pool, because the
 * pool's destructor waits for jobs that still use it.
 */
#include "app/app/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Jobs that wait until the test lets them go, counting who started and who
// ended.
class Gate {
 public:
  std::function<void()> job() {
    return [this] {
      std::unique_lock lock(mutex_);
      ++started_;
      changed_.notify_all();
      // Waiting releases the mutex, so other jobs can count themselves and open() can get in. The
      // time limit lets the pool finish even if a test ends early without opening the gate.
      changed_.wait_for(lock, 120s, [&] { return open_; });
      ++ended_;
      changed_.notify_all();
    };
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool started(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return started_ >= count; });
  }
  int started_now() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  int ended_now() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int started_ = 0;
  int ended_ = 0;
};

TEST(BlockingPoolTest, BeyondItsLimitAJobWaitsForAThreadToComeFree) {
  // What the jobs use outlives the pool, which waits for them.
  Gate gate;
  std::promise<int> ended_before;
  app::BlockingPool pool(2, 10s);
  EXPECT_TRUE(pool.post(gate.job()));
  EXPECT_TRUE(pool.post(gate.job()));
  ASSERT_TRUE(gate.started(2));
  EXPECT_TRUE(pool.post([&] { ended_before.set_value(gate.ended_now()); }));
  gate.open();
  auto third = ended_before.get_future();
  ASSERT_EQ(third.wait_for(60s), std::future_status::ready);
  // The job could run only after one of the two gated jobs had ended, so it saw 1 or 2.
  EXPECT_GE(third.get(), 1);
  EXPECT_LE(pool.threads(), 2u);
}

TEST(BlockingPoolTest, AThreadWithNothingToDoEnds) {
  std::promise<void> ran;
  std::promise<void> again;
  app::BlockingPool pool(4, 20ms);
  EXPECT_TRUE(pool.post([&] { ran.set_value(); }));
  ASSERT_EQ(ran.get_future().wait_for(60s), std::future_status::ready);
  // Polls for at most 600 times 50 ms, or 30 seconds, though the idle limit is only 20 ms.
  for (int waited = 0; pool.threads() > 0 && waited < 600; ++waited) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pool.threads(), 0u);
  // A later job gets a new thread.
  EXPECT_TRUE(pool.post([&] { again.set_value(); }));
  EXPECT_EQ(again.get_future().wait_for(60s), std::future_status::ready);
}

TEST(BlockingPoolTest, StopDropsWhatIsQueuedAndJoinRunsIt) {
  Gate gate;
  bool dropped_ran = false;
  {
    app::BlockingPool pool(1, 10s);
    EXPECT_TRUE(pool.post(gate.job()));
    ASSERT_TRUE(gate.started(1));
    EXPECT_TRUE(pool.post([&] { dropped_ran = true; }));
    // The only thread is still held in the gate, so the job queued above cannot have started yet.
    pool.stop();
    // A post after stop is still accepted, yet its job is dropped like the queued one.
    EXPECT_TRUE(pool.post([&] { dropped_ran = true; }));
    gate.open();
    pool.join();
  }
  EXPECT_FALSE(dropped_ran);

  Gate second;
  bool queued_ran = false;
  {
    app::BlockingPool pool(1, 10s);
    EXPECT_TRUE(pool.post(second.job()));
    ASSERT_TRUE(second.started(1));
    EXPECT_TRUE(pool.post([&] { queued_ran = true; }));
    second.open();
  }  // the destructor joins
  EXPECT_TRUE(queued_ran);
}

// Starts the first `spare` threads it is asked for, then no more.
app::BlockingPool::ThreadStarter starts_only(int spare) {
  auto left = std::make_shared<std::atomic<int>>(spare);
  // fetch_sub gives the value before the subtraction: with one spare, successive calls see 1, 0
  // and -1, and only the first starts a thread. The count is shared because copies of the starter
  // must draw on the same one.
  return [left](std::function<void()> body) { return left->fetch_sub(1) > 0 && app::BlockingPool::start_detached(body); };
}

TEST(BlockingPoolTest, AJobThatNoThreadCanRunIsRefusedAndNeverRuns) {
  std::atomic<bool> ran = false;
  {
    app::BlockingPool pool(4, 10s, starts_only(0));
    EXPECT_FALSE(pool.post([&] { ran = true; }));
    EXPECT_EQ(pool.threads(), 0u);
  }
  EXPECT_FALSE(ran);
}

TEST(BlockingPoolTest, WithoutANewThreadAJobWaitsForALiveOne) {
  Gate gate;
  std::promise<void> second_ran;
  app::BlockingPool pool(4, 10s, starts_only(1));
  ASSERT_TRUE(pool.post(gate.job()));
  ASSERT_TRUE(gate.started(1));
  // The starter refuses a second thread, but the job is accepted because a live one can take it
  // later.
  EXPECT_TRUE(pool.post([&] { second_ran.set_value(); }));
  gate.open();
  EXPECT_EQ(second_ran.get_future().wait_for(60s), std::future_status::ready);
}

}  // namespace
