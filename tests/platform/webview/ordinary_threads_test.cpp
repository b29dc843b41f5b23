#include "platform/webview/ordinary_threads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "support/unprivileged.h"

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

    EXPECT_EQ(platform::webview::demote_real_time_threads().moved, c.moved);
    EXPECT_EQ(sched_getscheduler(thread.id()) & ~SCHED_RESET_ON_FORK, c.after);
  }
}

std::string policy_name(int policy) {
  std::string name = (policy & ~SCHED_RESET_ON_FORK) == SCHED_OTHER ? "ordinary" : "real-time";
  return (policy & SCHED_RESET_ON_FORK) != 0 ? name + " with reset on fork" : name;
}

constexpr const char* cannot_raise = "this process may not raise threads";

// WebKit raises its threads with a reset on fork, directly and through the
// desktop's real-time service; every user but root then runs without the
// right to raise them again, and the move must hold there too.
TEST(OrdinaryThreadsTest, ThreadsAreMovedWithoutTheRightToRaiseThem) {
  const std::string seen = test_support::in_child([] {
    WaitingThread reset_on_fork;
    WaitingThread plain;
    const sched_param priority{5};
    if (sched_setscheduler(reset_on_fork.id(), SCHED_RR | SCHED_RESET_ON_FORK, &priority) != 0 ||
        sched_setscheduler(plain.id(), SCHED_RR, &priority) != 0) {
      return std::string(cannot_raise);
    }
    if (!test_support::drop_root()) return std::string("root's rights could not be given up");
    const auto demoted = platform::webview::demote_real_time_threads();
    return std::to_string(demoted.moved) + " moved, " + std::to_string(demoted.refused) + " refused: " +
           policy_name(sched_getscheduler(reset_on_fork.id())) + ", " + policy_name(sched_getscheduler(plain.id()));
  });
  if (seen == cannot_raise) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, "2 moved, 0 refused: ordinary with reset on fork, ordinary");
}

// The window tells of a refusal in the failure log: it is counted, with the
// system's reason. The calling thread alone becomes another user, so that it
// may not touch the raised thread, which root still owns.
TEST(OrdinaryThreadsTest, AThreadThatMayNotBeMovedIsCountedWithTheReason) {
  const std::string seen = test_support::in_child([] {
    WaitingThread raised;
    const sched_param priority{5};
    if (sched_setscheduler(raised.id(), SCHED_RR, &priority) != 0) return std::string(cannot_raise);
    if (geteuid() == 0 && syscall(SYS_setresuid, test_support::unprivileged_user, test_support::unprivileged_user,
                                        test_support::unprivileged_user) != 0) return std::string("no other user");
    const auto demoted = platform::webview::demote_real_time_threads();
    return std::to_string(demoted.moved) + " moved, " + std::to_string(demoted.refused) + " refused (" +
           (demoted.error == EPERM ? "not permitted" : std::to_string(demoted.error)) + "): " +
           policy_name(sched_getscheduler(raised.id()));
  });
  if (seen == cannot_raise) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, "0 moved, 1 refused (not permitted): real-time");
}

}  // namespace
