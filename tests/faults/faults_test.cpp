// The faults a program left running all day meets, one test each: a full
// disk, a read-only data folder, a store another process keeps locked, a
// storage that fails then recovers, a connection cut during a part, a clock
// turned back and a spool copy deleted by hand. Each ends in the error text
// the user is shown or in a retry, and nothing already accepted is lost.
//
// The mounts need a mount namespace of their own: this program runs under
// `unshare --mount --map-root-user` (see CMakeLists.txt).

#include <signal.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app/process.h"
#include "app/network/test_seam.h"
#include "app/worker/policy.h"
#include "app/worker/driver.h"
#include "app/worker/fixture.h"
#include "spool/spool.h"

namespace worker_test {
namespace {

namespace fs = std::filesystem;
using model::QueueState;
using test_support::Reply;

// A file that cannot be opened reads as an empty string, so a missing spool copy shows up as a
// failed comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // anyone reads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<fs::path> files_below(const fs::path& folder) {
  std::vector<fs::path> found;
  // The order of the entries is unspecified and a missing folder throws, so callers need an
  // existing folder and compare with a list of one file.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) found.push_back(entry.path());
  }
  return found;
}

model::Destination top_level() {
  model::Destination destination;
  destination.client_uuid = client_uuid;
  destination.client_name = "Harlow & Sons";
  destination.folder_name = "Harlow & Sons";
  destination.destination = "root";
  return destination;
}

// Mounts made for one test, taken down in reverse order at its end.
class Mounts {
 public:
  ~Mounts() {
    // A later mount may lie on or below an earlier one, hence the reverse order. MNT_DETACH takes
    // a mount out of the tree even while files on it are still open, such as a store's database.
    for (auto at = points_.rbegin(); at != points_.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
  }
  bool tmpfs(const fs::path& at, std::size_t bytes) {
    fs::create_directories(at);
    // tmpfs refuses writes past this size, which gives a full disk without filling a real one.
    const std::string options = "size=" + std::to_string(bytes);
    return add(at, ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()));
  }
  // `at` mounted over itself, so that it can be made read-only and back.
  bool bind(const fs::path& at) { return add(at, ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr)); }
  static bool read_only(const fs::path& at, bool on) {
    // With MS_BIND the remount changes the flags of this one mount point and not of the file
    // system beneath it, so bind must have been called on the same path first.
    return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | (on ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  bool add(const fs::path& at, int status) {
    if (status != 0) {
      ADD_FAILURE() << "cannot mount on " << at << ": " << std::strerror(errno)
                    << " (run under unshare --mount --map-root-user)";
      return false;
    }
    // Recorded only after the mount succeeded, so the destructor does not try to unmount a path
    // that was never mounted.
    points_.push_back(at);
    return true;
  }
  std::vector<fs::path> points_;
};

class Faults : public WorkerTest {
 protected:
  // A file queued for the top level as a drop queues it.
  model::Status drop(const fs::path& source) {
    const std::vector<fs::path> paths{source};
    return spool::capture_batch(store_, account_.id(), paths, top_level());
  }

  // The bytes of every part, in order, as the fake storage keeps them.
  std::string stored_parts(int count) const {
    std::string bytes;
    // A part that was not stored adds a marker text, so a gap cannot pass for shorter content.
    for (int n = 1; n <= count; ++n) bytes += fake_.object("/parts/" + std::to_string(n)).value_or("<missing>");
    return bytes;
  }

  // Declared in the derived class, so it is destroyed before the fixture's members: the mounts are
  // gone by the time the temporary folder is cleared.
  Mounts mounts_;
};

TEST_F(Faults, ADiskThatFillsDuringCaptureRefusesTheDropAndKeepsWhatWasAccepted) {
  const fs::path data = dir_.path() / "small-disk";
  // 3 MiB has room for the database and the 512 KiB file but not for the 4 MiB one. The sources
  // lie outside this mount, so it is the copying that runs out of space.
  ASSERT_TRUE(mounts_.tmpfs(data, 3 * 1024 * 1024));
  auto opened = store::Store::open(data);
  ASSERT_TRUE(opened) << opened.error().debug();
  const store::Store store = std::move(opened).value();
  const std::string accepted_bytes = pattern(512 * 1024);
  write_file(dir_.path() / "files" / "Accepted.pdf", accepted_bytes);
  write_file(dir_.path() / "files" / "Large.pdf", pattern(4 * 1024 * 1024));
  const std::vector<fs::path> first{dir_.path() / "files" / "Accepted.pdf"};
  ASSERT_TRUE(spool::capture_batch(store, account_.id(), first, top_level()));

  const std::vector<fs::path> second{dir_.path() / "files" / "Large.pdf"};
  auto refused = spool::capture_batch(store, account_.id(), second, top_level());

  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Local storage is unavailable");
  auto items = store.list(account_.id());
  ASSERT_TRUE(items) << items.error().debug();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().file_name, "Accepted.pdf");
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both byte strings in full on a
  // mismatch.
  EXPECT_TRUE(read_file(items->front().spool) == accepted_bytes);
  EXPECT_EQ(files_below(store.spool_directory()), std::vector<fs::path>{items->front().spool}) << "a partial copy stayed";
  EXPECT_EQ(integrity(data), "ok");
  EXPECT_EQ(fs::file_size(dir_.path() / "files" / "Large.pdf"), 4u * 1024 * 1024);
}

TEST_F(Faults, AReadOnlyDataFolderRefusesDropsAndHoldsTheQueueUntilItIsWritable) {
  // One byte more than a full part makes two parts, the second holding a single byte.
  model::QueueItem item = queue(part + 1);
  start_answers({.parts = {1, 2}});
  complete_answers(session_uuid);
  const fs::path data = dir_.path() / "data";
  ASSERT_TRUE(mounts_.bind(data));
  ASSERT_TRUE(Mounts::read_only(data, true));
  write_file(dir_.path() / "files" / "Later.pdf", "later");

  auto refused = drop(dir_.path() / "files" / "Later.pdf");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Local storage is unavailable");
  // Nothing can be recorded during this pass, so the item must come out of it exactly as it went
  // in. That is checked once the folder is writable again.
  make_worker().pass();

  ASSERT_TRUE(Mounts::read_only(data, false));
  EXPECT_EQ(stored(item), item);
  EXPECT_TRUE(read_file(item.spool) == pattern(part + 1));
  // An hour further on, so that a wait set after the failed pass does not hold the item back.
  now_ += 3600;
  make_worker().pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_TRUE(stored_parts(2) == pattern(part + 1));
}

TEST_F(Faults, AStoreLockedByAnotherProcessPastTheBusyTimeoutLosesNothing) {
  model::QueueItem item = queue(10);
  start_answers({.parts = {}});
  complete_answers(session_uuid);
  write_file(dir_.path() / "files" / "During.pdf", "during the lock");
  // Another program takes the write lock, tells so with a file, and keeps
  // the lock until it is killed.
  const fs::path locked = dir_.path() / "locked";
  // sqlite3 runs the arguments after the database in turn. BEGIN IMMEDIATE takes the write lock
  // without changing a row, the touch shows that it is held, and the sleep keeps the transaction
  // open.
  app_test::Process other({"/usr/bin/sqlite3", (dir_.path() / "data" / "queue.sqlite").string(), "BEGIN IMMEDIATE;",
                           ".shell touch " + locked.string(), ".shell sleep 120"},
                          {});
  // 600 looks, 50 ms apart, give the other process up to 30 seconds to take the lock.
  for (int i = 0; i < 600 && !fs::exists(locked); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(locked)) << other.output();

  auto refused = drop(dir_.path() / "files" / "During.pdf");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Queue storage is unavailable");
  EXPECT_EQ(files_below(store_.spool_directory()), std::vector<fs::path>{item.spool}) << "the refused drop left a copy";
  make_worker().pass();
  // A worker that cannot record its progress must not send the file's bytes either.
  EXPECT_TRUE(received("PUT", "/").empty());

  other.signal(SIGKILL);
  // The lock is released when the process is gone, so its exit has to be awaited before the next
  // pass.
  other.wait_exit();
  now_ += 3600;
  make_worker().pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_TRUE(drop(dir_.path() / "files" / "During.pdf"));
  EXPECT_EQ(integrity(dir_.path() / "data"), "ok");
}

TEST_F(Faults, AnAbsentSecretServiceHoldsTheQueueWithOneNoticeUntilItIsBack) {
  model::QueueItem item = queue(10);
  start_answers({.parts = {}});
  // Kept so that the working test keychain can be put back later in the test.
  complete_answers(session_uuid);
  // The real Secret Service layer, on a session bus that is not there.
  const network::testing::Overrides with_keychain = network::testing::overrides().value();
  network::testing::Overrides without = with_keychain;
  without.keychain = nullptr;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvanta-test-bus", 1);
  network::testing::set_overrides(without);
  // The same worker makes all the passes, since the single notice is only meaningful if one worker
  // met the fault three times.
  auto worker = make_worker();

  for (int pass = 0; pass < 3; ++pass) {
    worker.pass();
    const model::QueueItem waiting = stored(item);
    EXPECT_EQ(waiting.state, QueueState::Queued);
    EXPECT_EQ(waiting.error, "The secure credential store is unavailable");
    // An absent keyring is no failure of the upload and uses up no attempts. If it did, a long
    // wait could end in Failed.
    EXPECT_EQ(waiting.attempts, 0u);
    // Moves on by the longest wait the worker keeps, so that the next pass tries the keyring
    // again.
    now_ += worker::longest_keychain_wait;
  }
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Uploads are waiting",
                                            "The keyring that holds your sign-in can't be reached yet. They upload by "
                                            "themselves once it can."}}));
  // Nothing was sent, not even a request without credentials.
  EXPECT_TRUE(fake_.requests().empty());

  network::testing::set_overrides(with_keychain);
  worker.pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);
}

TEST_F(Faults, StorageFailingWith500sIsRetriedUntilItRecovers) {
  model::QueueItem item = queue(2 * part + 1);
  start_answers({.parts = {1, 2, 3}});
  complete_answers(session_uuid);
  // The handler refuses part 2 twice and then stores it. It holds this counter by reference, so
  // the count carries over from pass to pass.
  int failures = 2;
  fake_.on("PUT", "/parts/2", [&](const test_support::LoggedRequest& request) {
    if (failures > 0) {
      --failures;
      return Reply{.status = 500, .body = "<Error><Code>InternalError</Code></Error>"};
    }
    return fake_.store_object(request);
  });
  auto worker = make_worker();

  // The wait doubles: 2 s after the first failure and 4 s after the second. Setting the clock to
  // exactly retry_at is enough for the item to be due.
  for (std::uint64_t wait : {2, 4}) {
    worker.pass();
    const model::QueueItem waiting = stored(item);
    EXPECT_EQ(waiting.state, QueueState::Queued);
    EXPECT_EQ(waiting.error, "The server could not accept this request (500)");
    EXPECT_EQ(waiting.retry_at, now_ + wait);
    now_ = waiting.retry_at;
  }
  worker.pass();

  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_TRUE(stored_parts(3) == pattern(2 * part + 1));
  // Part 1 is sent once, as a stored part is kept across retries. Part 2 is sent three times: two
  // refusals and the one that is stored.
  EXPECT_EQ(received("PUT", "/parts/1").size(), 1u);
  EXPECT_EQ(received("PUT", "/parts/2").size(), 3u);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(Faults, AConnectionCutDuringAPartIsRetriedFromThatPart) {
  model::QueueItem item = queue(2 * part + 1);
  start_answers({.parts = {1, 2, 3}});
  complete_answers(session_uuid);
  bool cut = false;
  fake_.on("PUT", "/parts/2", [&](const test_support::LoggedRequest& request) {
    if (!cut) {
      cut = true;
      // The connection is closed without any answer, so the worker sees a network failure and not
      // a status code.
      return Reply{.drop = true};
    }
    return fake_.store_object(request);
  });
  auto worker = make_worker();

  worker.pass();
  const model::QueueItem waiting = stored(item);
  EXPECT_EQ(waiting.state, QueueState::Queued);
  EXPECT_EQ(waiting.error, "The connection failed. Check your internet connection and retry");
  // Part 1 was already recorded when the cut came, which lets the next pass go on from part 2.
  EXPECT_EQ(waiting.parts.size(), 1u);
  now_ = waiting.retry_at;
  worker.pass();

  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_TRUE(stored_parts(3) == pattern(2 * part + 1));
  EXPECT_EQ(received("PUT", "/parts/1").size(), 1u);
  EXPECT_EQ(received("PUT", "/parts/2").size(), 2u);
}

TEST_F(Faults, AClockTurnedBackDoesNotHoldARetryForAsLongAsItWentBack) {
  model::QueueItem item = queue(10);
  start_answers({.parts = {}});
  fake_.on("POST", "/api/v1/uploads/" + session_uuid + "/complete", Reply{.status = 503});
  auto worker = make_worker();
  worker.pass();
  ASSERT_EQ(stored(item).retry_at, now_ + 2);

  complete_answers(session_uuid);
  // The stored retry_at is now a day and 2 s ahead of the clock. Taken at its word it would hold
  // the item for a day, so the next pass must treat it as due.
  now_ -= 24 * 3600;  // the clock corrected by a day
  worker.pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);

  // A wait that a turned-back clock did not touch is still kept.
  model::QueueItem later = queue(10, "Later.pdf");
  // 30 s ahead is a believable wait, so the pass must leave this item untouched.
  later.retry_at = now_ + 30;
  save(later);
  worker.pass();
  EXPECT_EQ(stored(later), later);
}

TEST_F(Faults, ASpoolCopyDeletedByHandFailsItsItemWithItsTextAndLeavesTheRestAlone) {
  model::QueueItem lost = queue(part + 1, "Lost.pdf");
  model::QueueItem kept = queue(part + 1, "Kept.pdf");
  start_answers({.parts = {1, 2}});
  complete_answers(session_uuid);
  // Only the spool file goes; the row stays and still names it.
  fs::remove(lost.spool);
  auto worker = make_worker();

  for (int attempt = 1; attempt <= 6; ++attempt) {
    worker.pass();
    const model::QueueItem after = stored(lost);
    EXPECT_EQ(after.error, "Local storage is unavailable");
    // Attempts one to five leave the item Queued with a new retry time; the sixth turns it to
    // Failed.
    EXPECT_EQ(after.state, attempt < 6 ? QueueState::Queued : QueueState::Failed);
    // Moves to the time of the next try, without which the following pass would find the item not
    // yet due.
    now_ = after.retry_at;
  }

  // Six failures give one notice, shown when the item is given up.
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Lost.pdf didn't upload", "Open Corvanta to retry."}}));
  EXPECT_EQ(stored(kept).state, QueueState::Completed);
  // The failed item still knows the file it was dropped from.
  EXPECT_EQ(stored(lost).source, lost.source);
}

}  // namespace
}  // namespace worker_test
