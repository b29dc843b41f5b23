/*
 * Checks the runtime that takes the program's work off the calling thread: plain tasks, blocking
 * jobs, dialog jobs, network jobs that may wait only so long for a turn, and timed tasks. The
 * tests hand lambdas to a runtime and learn what happened through promises, an atomic or a
 * condition variable, as the work runs on other threads. The waits of the test's own thread are
 * bounded, so work that never comes shows as a failed check.
 */
#include "app/app/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, TasksRunOnTheRuntimesThreads) {
  app::Runtime runtime(2, {2, 2});
  std::promise<std::thread::id> ran_on;
  runtime.spawn([&] { ran_on.set_value(std::this_thread::get_id()); });
  // The task may have run already. The promise keeps its value, so a future taken this late still
  // gets the id.
  auto future = ran_on.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(RuntimeTest, BlockedJobsDoNotHoldUpTasks) {
  // One thread each: a blocking job that waits for a task deadlocks unless
  // the two run on separate pools.
  app::Runtime runtime(1, {1, 1});
  std::promise<void> task_ran;
  std::promise<void> job_done;
  ASSERT_TRUE(runtime.spawn_blocking([&] {
    task_ran.get_future().wait();
    job_done.set_value();
  }));
  runtime.spawn([&] { task_ran.set_value(); });
  EXPECT_EQ(job_done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(RuntimeTest, BlockingJobsBeyondTheProcessorsAllRunAtOnce) {
  // hardware_concurrency() may answer 0, and the 4 still leaves jobs to hold. With 8 processors,
  // 12 jobs are held.
  const unsigned held = std::thread::hardware_concurrency() + 4;
  std::mutex mutex;
  std::condition_variable changed;
  unsigned started = 0;
  bool released = false;
  std::promise<void> dialog_asked;
  // The program's own size: a job that blocks never holds up another.
  // Declared last, so that it waits for its jobs before what they use goes.
  app::Runtime runtime;
  for (unsigned n = 0; n < held; ++n) {
    EXPECT_TRUE(runtime.spawn_blocking([&] {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      // Waiting gives the mutex up, which lets the next job in to count itself. The 120s outlast
      // the 60s the test waits for the count, so a job does not leave early and free its thread
      // for another.
      changed.wait_for(lock, 120s, [&] { return released; });
    }));
  }
  // Asked for while the blocking jobs are still held, so the dialog must not depend on one of them
  // ending.
  EXPECT_TRUE(runtime.spawn_dialog([&] { dialog_asked.set_value(); }));
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 60s, [&] { return started == held; })) << started << " of " << held;
  }
  EXPECT_EQ(dialog_asked.get_future().wait_for(60s), std::future_status::ready);
  {
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
}

TEST(RuntimeTest, NetworkJobsBeyondTheLaneWaitTheirTurnAndOneNotStartedInTimeIsAnsweredLate) {
  app::Runtime runtime(1, {.blocking = 1, .network = 1, .network_wait = 500ms});
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> first_started;
  ASSERT_TRUE(runtime.spawn_network(
      [&first_started, released] {
        first_started.set_value();
        released.wait();
      },
      [] { ADD_FAILURE() << "the first job was answered late"; }));
  // The second job may be queued only once the first holds the lane's single place, or it could
  // start in time.
  ASSERT_EQ(first_started.get_future().wait_for(10s), std::future_status::ready);

  std::atomic<bool> second_ran{false};
  std::promise<void> second_late;
  ASSERT_TRUE(runtime.spawn_network([&] { second_ran = true; }, [&] { second_late.set_value(); }));
  // The store and file work goes on meanwhile.
  std::promise<void> blocking_ran;
  ASSERT_TRUE(runtime.spawn_blocking([&] { blocking_ran.set_value(); }));
  EXPECT_EQ(blocking_ran.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second_late.get_future().wait_for(10s), std::future_status::ready);

  release.set_value();
  std::promise<void> third_ran;
  ASSERT_TRUE(runtime.spawn_network([&] { third_ran.set_value(); }, [] {}));
  EXPECT_EQ(third_ran.get_future().wait_for(10s), std::future_status::ready);
  // The third job has been through the same lane of one by now, so the second had its chance to
  // run.
  EXPECT_FALSE(second_ran) << "a job answered late ran as well";
}

TEST(RuntimeTest, TimedTaskRunsOnceItsDelayHasPassed) {
  app::Runtime runtime(1, {1, 1});
  const auto start = std::chrono::steady_clock::now();
  std::promise<std::chrono::steady_clock::duration> fired;
  // The start is read before the call, so the measured time covers the whole delay and cannot come
  // out below 200ms.
  runtime.after(200ms, [&] { fired.set_value(std::chrono::steady_clock::now() - start); });
  auto fired_future = fired.get_future();
  ASSERT_EQ(fired_future.wait_for(10s), std::future_status::ready);
  EXPECT_GE(fired_future.get(), 200ms);
}

}  // namespace
