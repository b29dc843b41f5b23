#include <chrono>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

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

}  // namespace
}  // namespace store_test
