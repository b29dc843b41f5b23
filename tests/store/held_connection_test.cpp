#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"
#include "store/held_connection.h"
#include "store/rows.h"

namespace store_test {
namespace {

using HeldConnectionTest = StoreTest;

std::int64_t synchronous_level(store::Connection& db) {
  auto statement = db.query("PRAGMA synchronous", {});
  if (!statement) return -1;
  auto row = statement->step();
  if (!row || !*row) return -1;
  return statement->integer(0);
}

// The worker reads the cancel flag on its held connection before each part:
// a request the page makes meanwhile must show at the next read, so the held
// connection may keep no read open between operations.
TEST_F(HeldConnectionTest, EachOperationSeesWhatOthersCommittedSinceTheLast) {
  ASSERT_TRUE(store_.insert(queued("q1", "acct-a")).ok());
  const store::HeldConnection held(store_);
  auto before = store_.cancellation_requested("acct-a", "q1");
  ASSERT_TRUE(before.ok()) << before.error().debug();
  EXPECT_FALSE(*before);

  RawDatabase(directory()).exec("UPDATE queue SET cancel_requested=1 WHERE id='q1'");
  auto after = store_.cancellation_requested("acct-a", "q1");
  ASSERT_TRUE(after.ok()) << after.error().debug();
  EXPECT_TRUE(*after);
}

// Inside a transaction on the held connection, the same thread's operations
// see its uncommitted rows (they share the connection, and the inner one's end
// does not close it under the transaction), while another thread's do not.
TEST_F(HeldConnectionTest, IsSharedByTheThreadThatHoldsItAndNoOther) {
  const store::HeldConnection held(store_);
  auto done = store::rows::in_transaction(directory(), [&](store::Connection& db) -> model::Status {
    auto added = store::rows::write(db, "INSERT INTO queue(id, account, payload) VALUES (?1, ?2, ?3)",
                                    {"q1", "acct-a", model::to_json(queued("q1", "acct-a")).value()});
    if (!added) return std::move(added).error();

    auto here = store_.list("acct-a");
    EXPECT_TRUE(here.ok());
    EXPECT_EQ(here ? here->size() : 0u, 1u) << "this thread's operation used a connection of its own";

    std::size_t seen_elsewhere = 99;
    std::thread([&] {
      auto there = store_.list("acct-a");
      EXPECT_TRUE(there.ok());
      if (there) seen_elsewhere = there->size();
    }).join();
    EXPECT_EQ(seen_elsewhere, 0u) << "another thread used the held connection";
    return {};
  });
  ASSERT_TRUE(done.ok()) << done.error().debug();
  auto committed = store_.list("acct-a");
  ASSERT_TRUE(committed.ok());
  EXPECT_EQ(committed->size(), 1u);
}

// A failed batch is rolled back on the held connection: it holds no write
// lock afterwards, and it keeps working.
TEST_F(HeldConnectionTest, AFailedTransactionLeavesItUnlockedAndUsable) {
  const store::HeldConnection held(store_);
  auto failed = store_.insert_batch({queued("b1", "acct-a"), queued("b1", "acct-a")});
  ASSERT_FALSE(failed.ok());

  RawDatabase other(directory());
  other.exec("PRAGMA busy_timeout=0");
  EXPECT_NO_THROW(other.exec("INSERT INTO settings(key, payload) VALUES ('probe', 'true')"));
  auto inserted = store_.insert(queued("q2", "acct-a"));
  ASSERT_TRUE(inserted.ok()) << inserted.error().debug();
  auto listed = store_.list("acct-a");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, "q2");
}

// A progress save leaves the held connection unsynced; the next operation
// that asks for synced commits must get them back.
TEST_F(HeldConnectionTest, EachLeaseGetsTheSyncItAsksFor) {
  const store::HeldConnection held(store_);
  {
    auto deferred = store::Lease::open(directory(), store::Sync::Deferred);
    ASSERT_TRUE(deferred.ok()) << deferred.error().debug();
    EXPECT_EQ(synchronous_level(**deferred), 1);  // NORMAL
  }
  auto full = store::Lease::open(directory(), store::Sync::Full);
  ASSERT_TRUE(full.ok()) << full.error().debug();
  EXPECT_EQ(synchronous_level(**full), 2);  // FULL
}

// Commits on the held connection leave a long log to another thread, which
// copies it into the database file while the writes go on.
TEST_F(HeldConnectionTest, ALongLogIsCopiedIntoTheDatabaseWhileItIsHeld) {
  const std::string marker = "copied-into-the-database.pdf";
  const auto in_database = [&] {
    std::ifstream file(directory() / "queue.sqlite", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.find(marker) != std::string::npos;
  };
  const store::HeldConnection held(store_);
  model::QueueItem item = queued("q1", "acct-a");
  item.file_name = marker;
  ASSERT_TRUE(store_.insert(item).ok());
  // Some 3,000 pages of log: the payload grows to about 40 KB.
  for (std::uint64_t part = 1; part <= 300; ++part) {
    item.parts.push_back({part, std::string(100, 'e')});
    ASSERT_TRUE(store_.save_progress(item).ok());
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!in_database() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(in_database()) << "the log was never copied into the database";
  auto stored = store_.item("acct-a", "q1");
  ASSERT_TRUE(stored.ok()) << stored.error().debug();
  EXPECT_EQ(*stored, item);
}

// Holding one store's connection changes nothing for a store elsewhere.
TEST_F(HeldConnectionTest, OnlyServesTheDirectoryItWasMadeFor) {
  test_support::TempDir elsewhere;
  store::Store other = open_store(elsewhere.path() / "data");
  const store::HeldConnection held(store_);
  ASSERT_TRUE(other.insert(queued("q1", "acct-a")).ok());
  auto here = store_.list("acct-a");
  auto there = other.list("acct-a");
  ASSERT_TRUE(here.ok() && there.ok());
  EXPECT_TRUE(here->empty());
  EXPECT_EQ(there->size(), 1u);
}

}  // namespace
}  // namespace store_test
