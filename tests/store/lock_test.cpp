#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"
#include "store/connection.h"
#include "store/held_connection.h"

namespace store_test {
namespace {

using StoreLockTest = StoreTest;

// The one test that waits: a writer gives up only after the 5 second busy timeout.
TEST_F(StoreLockTest, WriteFailsWithSqlOnceTheBusyTimeoutRunsOut) {
  RawDatabase other(directory());
  other.exec("BEGIN IMMEDIATE");

  const auto started = std::chrono::steady_clock::now();
  auto inserted = store_.insert(queued("q1", "acct-a"));
  const auto waited = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(inserted.ok());
  EXPECT_EQ(inserted.error().kind(), model::Error::Kind::Sql);
  EXPECT_EQ(inserted.error().text(), "Queue storage is unavailable");
  EXPECT_GE(waited, std::chrono::milliseconds(4500));

  // Readers are not blocked by the writer in write-ahead-log mode.
  auto listed = store_.list("acct-a");
  ASSERT_TRUE(listed.ok()) << listed.error().debug();
  EXPECT_TRUE(listed->empty());

  other.exec("ROLLBACK");
  auto retried = store_.insert(queued("q1", "acct-a"));
  ASSERT_TRUE(retried.ok()) << retried.error().debug();
  EXPECT_TRUE(*retried);
}

// The descriptors this process may open, lowered for one test.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_cur);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

// Each read has a connection of its own, and each connection two descriptors
// (the database and its log): more readers at once than the process may
// open descriptors for wait for one another instead of failing.
TEST_F(StoreLockTest, ManyReadersAtOnceAllSucceedPastTheDescriptorsTheyShare) {
  constexpr int readers = 120;
  std::vector<model::QueueItem> items;
  for (int n = 0; n < 50; ++n) items.push_back(queued("q" + std::to_string(n), "acct-a"));
  ASSERT_TRUE(store_.insert_batch(items).ok());
  const DescriptorLimit limit(open_descriptors() + readers);

  std::atomic<int> ready{0};
  std::vector<model::Status> results(readers);
  std::vector<std::size_t> rows(readers);
  std::vector<std::thread> threads;
  for (int n = 0; n < readers; ++n) {
    threads.emplace_back([&, n] {
      ++ready;
      while (ready < readers) std::this_thread::yield();
      results[n] = store_.list_texts("acct-a", [&rows, n](std::string_view) -> model::Status {
        // Holds the connection long enough for all readers to meet.
        if (rows[n]++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return {};
      });
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n = 0; n < readers; ++n) {
    EXPECT_TRUE(results[n].ok()) << n << ": " << results[n].error().debug();
    EXPECT_EQ(rows[n], items.size()) << n;
  }
}

// The busy timeout, lowered for one test.
class BusyTimeout {
 public:
  explicit BusyTimeout(std::chrono::milliseconds timeout) { store::testing::set_busy_timeout(timeout); }
  ~BusyTimeout() { store::testing::set_busy_timeout(std::chrono::seconds(5)); }
};

// The number the process's next descriptor would get: with the limit there,
// it can open none. Threads start before the limit is lowered, as the
// sanitizers' check of a new thread's start needs descriptors of its own.
rlim_t next_descriptor() {
  const int next = ::open("/dev/null", O_RDONLY);
  ::close(next);
  return static_cast<rlim_t>(next);
}

// Openers that find no descriptor wait for one in turns, yet each gives up
// one busy timeout after its own start, not after those ahead of it.
TEST_F(StoreLockTest, OpenersThatNeverGetADescriptorEachFailOneTimeoutAfterTheirStart) {
  constexpr int openers = 6;
  constexpr auto timeout = std::chrono::milliseconds(300);
  ASSERT_TRUE(store_.insert(queued("q1", "acct-a")).ok());
  const BusyTimeout lowered(timeout);

  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::string> failures(openers);  // the display texts
  std::vector<std::chrono::steady_clock::duration> waited(openers);
  std::vector<std::thread> threads;
  for (int n = 0; n < openers; ++n) {
    threads.emplace_back([&, n] {
      ++ready;
      while (!go) std::this_thread::yield();
      const auto started = std::chrono::steady_clock::now();
      const auto item = store_.item("acct-a", "q1");
      waited[n] = std::chrono::steady_clock::now() - started;
      if (!item) failures[n] = item.error().text();
    });
  }
  while (ready < openers) std::this_thread::yield();
  {
    const DescriptorLimit limit(next_descriptor());
    go = true;
    for (auto& thread : threads) thread.join();
  }
  for (int n = 0; n < openers; ++n) {
    EXPECT_EQ(failures[n], "Queue storage is unavailable") << n;
    EXPECT_GE(waited[n], timeout) << n;
    // Waiting behind those ahead, the last would give up after six.
    EXPECT_LT(waited[n], 3 * timeout) << n;
  }
}

// A call that waited for a descriptor has only the rest of the busy timeout
// left for the write lock. The next call on the same held connection is a
// call of its own, with the whole timeout.
TEST_F(StoreLockTest, ACallWaitsForADescriptorAndTheLockTogetherNoLongerThanTheBusyTimeout) {
  constexpr auto timeout = std::chrono::milliseconds(1200);
  constexpr auto descriptors_back = std::chrono::milliseconds(800);
  RawDatabase other(directory());
  other.exec("BEGIN IMMEDIATE");
  const BusyTimeout lowered(timeout);
  const store::HeldConnection held(store_);
  // The two descriptors of one connection, given back a while after the call.
  const int spare[] = {::open("/dev/null", O_RDONLY), ::open("/dev/null", O_RDONLY)};
  std::atomic<bool> running{false};
  std::atomic<bool> armed{false};
  std::chrono::steady_clock::time_point started;
  std::thread give_back([&] {
    running = true;
    while (!armed) std::this_thread::yield();
    std::this_thread::sleep_until(started + descriptors_back);
    for (int descriptor : spare) ::close(descriptor);
  });
  while (!running) std::this_thread::yield();
  const DescriptorLimit limit(next_descriptor());

  started = std::chrono::steady_clock::now();
  armed = true;
  const auto first = store_.insert(queued("q1", "acct-a"));
  const auto first_waited = std::chrono::steady_clock::now() - started;
  give_back.join();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().text(), "Queue storage is unavailable");
  EXPECT_GE(first_waited, timeout);
  EXPECT_LT(first_waited, timeout + descriptors_back / 2);

  const auto again = std::chrono::steady_clock::now();
  const auto second = store_.insert(queued("q1", "acct-a"));
  const auto second_waited = std::chrono::steady_clock::now() - again;
  ASSERT_FALSE(second.ok());
  EXPECT_GE(second_waited, timeout);
  other.exec("ROLLBACK");
}

}  // namespace
}  // namespace store_test
