#include <latch>
#include <thread>

#include <chrono>
#include <optional>

#include "editing/saving.h"
#include "editing/session_lock.h"
#include "fixture.h"
#include "store/raw_database.h"

namespace {

using editing_test::EditingTest;

using ConcurrencyTest = EditingTest;

// The worker records a landed version while the user discards the same edit:
// whichever goes first, a discarded edit must not come back.
TEST_F(ConcurrencyTest, ADiscardedEditStaysDiscardedWhileTheWorkerRecordsItsVersion) {
  for (int round = 0; round < 12; ++round) {
    auto session = open_copy();
    write(session.local_path, "v2");
    auto item = editing::queue_if_changed(store_, account_, session);
    ASSERT_TRUE(item.ok() && *item);

    std::latch start(2);
    std::thread worker([&] {
      start.arrive_and_wait();
      (void)editing::saved(store_, account_, **item, 4, 1);
    });
    start.arrive_and_wait();
    auto discarded = editing::discard(store_, account_, session.id);
    worker.join();

    ASSERT_TRUE(discarded.ok()) << discarded.error().debug();
    ASSERT_FALSE(stored(session)) << "round " << round;
  }
}

// Capturing a changed copy (gigabytes, with a sync) must not hold up the
// window, which reads sessions under the same lock: the copy goes into the
// spool while the lock is held elsewhere, and the version is queued once it
// is free again.
TEST_F(ConcurrencyTest, AChangedCopyIsCapturedWithoutTheSessionLock) {
  auto session = open_copy();
  write(session.local_path, std::string(8 << 20, 'x'));
  std::optional<model::Result<std::optional<model::QueueItem>>> queued_it;
  std::thread worker;
  {
    auto held = editing::detail::lock_sessions();
    worker = std::thread([&, session] { queued_it = editing::queue_if_changed(store_, account_, session); });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (spool_files() == 0 && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(spool_files(), 0u) << "the copy waited for the lock";
  }
  worker.join();
  ASSERT_TRUE(queued_it && queued_it->ok() && queued_it->value());
  EXPECT_EQ(stored(session)->pending_item, queued_it->value()->id);
  EXPECT_EQ(queued(), 1u);
}

// The version is queued and the session written together: when the session
// cannot be written, no version is left queued against a stale base.
TEST_F(ConcurrencyTest, AVersionIsQueuedOnlyTogetherWithItsSession) {
  auto session = open_copy();
  write(session.local_path, "v2");
  store_test::RawDatabase raw(store_.directory());
  raw.exec("CREATE TRIGGER refuse_edits BEFORE UPDATE ON edits BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto item = editing::queue_if_changed(store_, account_, session);
  ASSERT_FALSE(item.ok());
  EXPECT_TRUE(item.error().is(model::Error::Kind::Sql));
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(spool_files(), 0u) << "the captured copy is deleted";
  EXPECT_EQ(stored(session), session);

  raw.exec("DROP TRIGGER refuse_edits");
  auto again = editing::queue_if_changed(store_, account_, session);
  ASSERT_TRUE(again.ok() && *again) << "the same change goes up once the store takes it";
  EXPECT_EQ(queued(), 1u);
}

}  // namespace
