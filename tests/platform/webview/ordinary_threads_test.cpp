#include "platform/webview/ordinary_threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A thread that waits to be let go, so that its policy can be set and read.
class WaitingThread {
 public:
  WaitingThread() {
    std::promise<pid_t> id;
    auto known = id.get_future();
    thread_ = std::thread([this, id = std::move(id)]() mutable {
      id.set_value(gettid());
      std::unique_lock lock(mutex_);
      let_go_.wait(lock, [this] { return done_; });
    });
    id_ = known.get();
  }
  ~WaitingThread() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    let_go_.notify_one();
    thread_.join();
  }
  pid_t id() const { return id_; }

 private:
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool done_ = false;
  std::thread thread_;
  pid_t id_ = 0;
};

TEST(OrdinaryThreadsTest, OnlyRealTimeThreadsAreMovedToTheOrdinaryPolicy) {
  struct Case {
    const char* name;
    int policy;
    int priority;
    int moved;
    int after;
  };
  // WebKit runs its helpers of low urgency as batch or idle threads: they
  // stay so. Without the right to set a real-time policy the rest is
  // skipped.
  const Case cases[] = {
      {"batch", SCHED_BATCH, 0, 0, SCHED_BATCH},
      {"idle", SCHED_IDLE, 0, 0, SCHED_IDLE},
      {"round robin", SCHED_RR, 5, 1, SCHED_OTHER},
      {"round robin, reset on fork", SCHED_RR | SCHED_RESET_ON_FORK, 5, 1, SCHED_OTHER},
      {"first in, first out", SCHED_FIFO, 1, 1, SCHED_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingThread thread;
    const sched_param priority{c.priority};
    if (sched_setscheduler(thread.id(), c.policy, &priority) != 0) GTEST_SKIP() << "this process may not set " << c.name;

    EXPECT_EQ(platform::webview::demote_real_time_threads(), c.moved);
    EXPECT_EQ(sched_getscheduler(thread.id()) & ~SCHED_RESET_ON_FORK, c.after);
  }
}

}  // namespace
