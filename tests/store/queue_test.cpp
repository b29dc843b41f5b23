/*
 * Checks the queue's rows through the store: adding, saving, cancelling and listing, each within
 * one account. The tests compare whole items or complete lists of ids, so they count on a store
 * that starts empty. A RawDatabase on the same file sets creation times and plants rows the store
 * would not write itself, and the store then has to read them. Results carry two answers: whether
 * the call worked, and, for a single insert, whether the row was new.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "fixture.h"
#include "raw_database.h"

namespace store_test {
namespace {

using model::Error;
using model::QueueItem;
using model::QueueState;
using QueueTest = StoreTest;

// Comparing the ids as one list checks the order, the missing rows and the surplus rows together.
std::vector<std::string> ids_of(const std::vector<QueueItem>& items) {
  std::vector<std::string> ids;
  for (const QueueItem& item : items) ids.push_back(item.id);
  return ids;
}

// An id is taken across accounts, not within one: q1 of acct-a also stops q1 of acct-b. A taken id
// is no error here. The call succeeds with false and the first row stays as it was.
TEST_F(QueueTest, InsertAddsARowOnceAndNeverOverwritesIt) {
  const QueueItem original = queued("q1", "acct-a");
  auto added = store_.insert(original);
  ASSERT_TRUE(added.ok()) << added.error().debug();
  EXPECT_TRUE(*added);

  QueueItem changed = original;
  changed.file_name = "changed.pdf";
  QueueItem other_account = original;
  other_account.account = "acct-b";
  for (const QueueItem& duplicate : {changed, other_account}) {
    auto again = store_.insert(duplicate);
    ASSERT_TRUE(again.ok()) << again.error().debug();
    EXPECT_FALSE(*again) << duplicate.account;
  }

  auto stored = store_.item("acct-a", "q1");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, original);
  auto other = store_.list("acct-b");
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->empty());
}

// A taken id is an error for a batch, unlike for a single insert, because skipping one item would
// leave the batch half stored.
TEST_F(QueueTest, InsertBatchStoresAllInOrderOrNothing) {
  ASSERT_TRUE(store_.insert(queued("existing", "acct-b")).ok());
  QueueItem unwritable = queued("bad-path", "acct-a");
  // These two bytes can never occur in UTF-8, so the item cannot be turned into JSON. The batch
  // then fails with Json rather than Sql.
  unwritable.source = "/home/ana/\xff\xfe.pdf";

  struct Case {
    const char* name;
    std::vector<QueueItem> batch;
    Error::Kind kind;
  };
  // Each batch starts with b1, which could be stored on its own. The empty listing after each case
  // therefore shows that the good items were taken back too, and it lets the next case use b1
  // again.
  const Case failing[] = {
      {"duplicate inside the batch", {queued("b1", "acct-a"), queued("b2", "acct-a"), queued("b1", "acct-a")},
       Error::Kind::Sql},
      {"id stored under another account", {queued("b1", "acct-a"), queued("existing", "acct-a")}, Error::Kind::Sql},
      {"item that cannot be written", {queued("b1", "acct-a"), unwritable}, Error::Kind::Json},
  };
  for (const Case& c : failing) {
    auto inserted = store_.insert_batch(c.batch);
    ASSERT_FALSE(inserted.ok()) << c.name;
    EXPECT_EQ(inserted.error().kind(), c.kind) << c.name << " " << inserted.error().debug();
    auto listed = store_.list("acct-a");
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed->empty()) << c.name;
  }

  // An empty batch is a success that stores nothing.
  EXPECT_TRUE(store_.insert_batch({}).ok());
  auto inserted = store_.insert_batch({queued("b3", "acct-a"), queued("b1", "acct-a"), queued("b2", "acct-a")});
  ASSERT_TRUE(inserted.ok()) << inserted.error().debug();
  auto listed = store_.list("acct-a");
  ASSERT_TRUE(listed.ok());
  // The order b3, b1, b2 is that of the batch and differs from the order of the ids, so a listing
  // sorted by id would fail here.
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"b3", "b1", "b2"}));
  EXPECT_EQ(listed->front(), queued("b3", "acct-a"));
}

// A row is found by id and account together. An item of another account gives the same kind of
// error as one that does not exist, for reading (Sql) as for saving (Invalid).
TEST_F(QueueTest, ItemAndSaveOnlyReachTheirOwnAccount) {
  const QueueItem original = queued("q1", "acct-a");
  ASSERT_TRUE(store_.insert(original).ok());

  auto foreign = store_.item("acct-b", "q1");
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().kind(), Error::Kind::Sql);
  auto missing = store_.item("acct-a", "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), Error::Kind::Sql);

  QueueItem moved = original;
  // The id q1 is stored, but only under acct-a, so saving it as acct-b finds no row. The state
  // Failed lets the check after the loop notice a save that went by the id alone.
  moved.account = "acct-b";
  moved.state = QueueState::Failed;
  QueueItem unknown = queued("nope", "acct-a");
  for (const QueueItem& unavailable : {moved, unknown}) {
    auto saved = store_.save(unavailable);
    ASSERT_FALSE(saved.ok()) << unavailable.id;
    EXPECT_EQ(saved.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(saved.error().text(), "This queue item is unavailable");
  }
  EXPECT_EQ(store_.item("acct-a", "q1").value(), original);

  // A save replaces the stored item as a whole: the session and the parts, set here for the first
  // time, come back along with the state.
  QueueItem uploading = original;
  uploading.state = QueueState::Uploading;
  uploading.session = "upload-session-1";
  uploading.parts = {{1, "\"etag-1\""}};
  ASSERT_TRUE(store_.save(uploading).ok());
  EXPECT_EQ(store_.item("acct-a", "q1").value(), uploading);
}

// Asking to cancel succeeds even when no row matches, while reading the flag of a missing row is
// an error. A caller learns only from the second call whether the item exists.
TEST_F(QueueTest, CancelRequestIsAFlagThatSavesLeaveAlone) {
  EXPECT_TRUE(store_.request_cancel("acct-a", "nope").ok());
  auto missing = store_.cancellation_requested("acct-a", "nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), Error::Kind::Sql);

  QueueItem item = queued("q1", "acct-a");
  ASSERT_TRUE(store_.insert(item).ok());
  EXPECT_EQ(store_.cancellation_requested("acct-a", "q1").value(), false);
  // The request under the wrong account reports success as well, but the flag of acct-a's row has
  // to stay false.
  ASSERT_TRUE(store_.request_cancel("acct-b", "q1").ok());
  EXPECT_EQ(store_.cancellation_requested("acct-a", "q1").value(), false);

  ASSERT_TRUE(store_.request_cancel("acct-a", "q1").ok());
  // This item was made before the request and knows nothing of the flag. Saving it must not clear
  // the request, or a worker reporting progress would undo a cancellation.
  item.state = QueueState::Uploading;
  ASSERT_TRUE(store_.save(item).ok());
  EXPECT_EQ(store_.cancellation_requested("acct-a", "q1").value(), true);
  EXPECT_EQ(store_.item("acct-a", "q1")->state, QueueState::Uploading);
}

TEST_F(QueueTest, ListsOldestFirstThenInInsertionOrder) {
  // The ids go in as c, a, d, b so that insertion order and id order differ and the test can tell
  // which one breaks a tie.
  for (const char* id : {"c", "a", "d", "b"}) ASSERT_TRUE(store_.insert(queued(id, "acct-a")).ok());
  ASSERT_TRUE(store_.insert(queued("other", "acct-b")).ok());
  RawDatabase raw(directory());

  // All in one second: insertion order, whatever the ids.
  raw.exec("UPDATE queue SET created_at = 1700000000");
  EXPECT_EQ(ids_of(store_.list("acct-a").value()), (std::vector<std::string>{"c", "a", "d", "b"}));

  // An older second comes first.
  raw.exec("UPDATE queue SET created_at = 1699999999 WHERE id = 'd'");
  // Only d is a second older, so it moves to the front, and c, a, b keep their order among
  // themselves.
  EXPECT_EQ(ids_of(store_.list("acct-a").value()), (std::vector<std::string>{"d", "c", "a", "b"}));
}

TEST_F(QueueTest, UnfinishedLeavesOutCompletedAndCancelledItems) {
  const QueueState states[] = {QueueState::Completed, QueueState::Queued,    QueueState::Cancelled,
                               QueueState::Uploading, QueueState::Failed,    QueueState::Cancelling};
  // The number in the id is the index into states: s0 (Completed) and s2 (Cancelled) drop out, and
  // s1, s3, s4 and s5 remain. Failed and Cancelling count as unfinished.
  for (std::size_t i = 0; i < std::size(states); ++i) {
    QueueItem item = queued("s" + std::to_string(i), "acct-a");
    item.state = states[i];
    ASSERT_TRUE(store_.insert(item).ok());
  }
  ASSERT_TRUE(store_.insert(queued("other", "acct-b")).ok());
  RawDatabase raw(directory());
  // The reader also takes a state written as an object: such a row is listed
  // and read like any other.
  raw.exec("INSERT INTO queue(id, account, payload) SELECT 'o', 'acct-a', "
           "replace(replace(payload, '\"state\":\"queued\"', '\"state\":{\"completed\":null}'), "
           "'\"id\":\"other\"', '\"id\":\"o\"') FROM queue WHERE id = 'other'");

  auto listed = store_.unfinished("acct-a");
  ASSERT_TRUE(listed.ok()) << listed.error().debug();
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"s1", "s3", "s4", "s5", "o"}));
  // The row "o" reads back as Completed and is listed all the same, so the listing leaves rows out
  // by how the state is written, not by what it decodes to.
  EXPECT_EQ(listed->back().state, QueueState::Completed);

  // A row whose state cannot be read still fails the listing.
  raw.exec("INSERT INTO queue(id, account, payload) VALUES ('damaged', 'acct-a', '{\"state\":')");
  auto failed = store_.unfinished("acct-a");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), Error::Kind::Json);
}

TEST_F(QueueTest, OneDamagedRowFailsTheWholeListingOnly) {
  for (const char* id : {"q1", "q2"}) ASSERT_TRUE(store_.insert(queued(id, "acct-a")).ok());
  ASSERT_TRUE(store_.insert(queued("q3", "acct-b")).ok());
  RawDatabase raw(directory());

  struct Case {
    const char* payload;  // as an SQL literal
    Error::Kind kind;
  };
  // The text cases fail while decoding: JSON cut short, an array instead of an object, and an
  // object without the item's fields. The blob is refused as a column of the wrong type, hence
  // Sql.
  const Case cases[] = {
      {"'{\"id\":'", Error::Kind::Json},
      {"'[]'", Error::Kind::Json},
      {"'{}'", Error::Kind::Json},
      {"X'7B7D'", Error::Kind::Sql},  // a blob, not text
  };
  for (const Case& c : cases) {
    raw.exec(std::string("INSERT INTO queue(id, account, payload) VALUES ('damaged', 'acct-a', ") + c.payload + ")");

    auto listed = store_.list("acct-a");
    ASSERT_FALSE(listed.ok()) << c.payload;
    EXPECT_EQ(listed.error().kind(), c.kind) << c.payload << " " << listed.error().debug();
    auto damaged = store_.item("acct-a", "damaged");
    ASSERT_FALSE(damaged.ok()) << c.payload;
    EXPECT_EQ(damaged.error().kind(), c.kind) << c.payload;

    // The damaged row is still there at this point. Reading a neighbour by id and listing the
    // other account must both work beside it.
    EXPECT_EQ(store_.item("acct-a", "q2").value(), queued("q2", "acct-a")) << c.payload;
    EXPECT_EQ(store_.list("acct-b").value(), std::vector{queued("q3", "acct-b")}) << c.payload;
    // Each case inserts the same id, so the row has to go before the next round or that insert
    // would throw.
    raw.exec("DELETE FROM queue WHERE id = 'damaged'");
  }
}

TEST_F(QueueTest, WritersOnSeveralThreadsAreAllKept) {
  constexpr int threads = 4;
  constexpr int per_thread = 10;
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (int t = 0; t < threads; ++t) {
    // The ids, such as t2-7, are unique across threads, so a false answer is as much a failure as
    // an error. The threads only count failures, and the checks run after the joins. In the end 4
    // * 10 = 40 rows must be there.
    writers.emplace_back([this, t, &failures] {
      const store::Store copy = store_;  // a copy works on the same database
      for (int i = 0; i < per_thread; ++i) {
        auto added = copy.insert(queued("t" + std::to_string(t) + "-" + std::to_string(i), "acct-a"));
        if (!added.ok() || !*added) ++failures;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(store_.list("acct-a").value().size(), static_cast<std::size_t>(threads * per_thread));
}

}  // namespace
}  // namespace store_test
