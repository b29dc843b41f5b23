/*
 * Runs the worker's pass inside the test process and checks what it leaves in the rows, edits,
 * notices and logged requests. Each test queues items, registers the fake's answers, calls pass()
 * and reads the stored state back. Time moves only when a test moves it: now_ decides when a retry
 * is due, and the watched-folder test also advances a clock of its own. Comparing a whole stored
 * item with an earlier copy shows that a pass did not touch it.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/worker/fixture.h"
#include "app/worker/policy.h"
#include "store/settings.h"

namespace worker_test {
namespace {

using model::QueueState;
using test_support::Reply;

const std::string start_path = std::string("/api/v1/clients/") + client_uuid + "/uploads";

class Pass : public WorkerTest {
 protected:
  // Counts start calls for new files only; a version starts under "/api/v1/files/" instead.
  std::size_t starts() const { return received("POST", start_path).size(); }
};

TEST_F(Pass, DoesNothingWhileNobodyIsSignedIn) {
  model::QueueItem item = queue(1000);
  signed_in_.reset();
  make_worker().pass();
  EXPECT_TRUE(fake_.requests().empty());
  EXPECT_EQ(changed_, 0);
  EXPECT_EQ(stored(item), item);
}

// The copy of a completed item goes in the background, after the item is
// recorded; one that a crash left behind goes with the first pass's sweep.
TEST_F(Pass, LeavesTheDeletionOfCopiesToTheBackground) {
  std::vector<std::function<void()>> jobs;
  // Keeps the jobs instead of running them, so the test can look at the spool between the
  // recording of an item and the deletion of its copy.
  context_.in_background = [&jobs](std::function<void()> job) { jobs.push_back(std::move(job)); };
  const auto run_jobs = [&jobs] {
    // Empties the list before running anything, so a job that queued another would not change the
    // vector being walked.
    for (auto& job : std::exchange(jobs, {})) job();
  };
  // The answer offers no part addresses and the item is still expected to complete, so the test
  // registers no answers for parts.
  start_answers({.parts = {}});
  complete_answers(session_uuid);
  model::QueueItem left = queue(10, "left.pdf");
  // Imitates a program that died after recording completion: the row is completed but its copy is
  // still in the spool.
  left.state = QueueState::Completed;
  save(left);
  model::QueueItem item = queue(10);

  worker::Worker worker = make_worker();
  worker.pass();
  EXPECT_EQ(stored(item).state, QueueState::Completed);
  EXPECT_TRUE(std::filesystem::exists(item.spool));
  EXPECT_TRUE(std::filesystem::exists(left.spool));
  EXPECT_EQ(jobs.size(), 2u);  // the sweep, then the completed item's copy
  run_jobs();
  EXPECT_FALSE(std::filesystem::exists(item.spool));
  EXPECT_FALSE(std::filesystem::exists(left.spool));

  // The same worker passes again; an empty list shows that the sweep belongs to its first pass and
  // that the finished item is not handled twice.
  worker.pass();
  EXPECT_TRUE(jobs.empty()) << "the spool was swept again";
}

TEST_F(Pass, ChoosesTheItemsThatAreDue) {
  start_answers({.parts = {}});
  complete_answers(session_uuid);
  model::QueueItem later = queue(10, "later.pdf");
  // One second decides: a retry time of now_ + 1 is not due, while one equal to now_ is.
  later.retry_at = now_ + 1;
  save(later);
  model::QueueItem now = queue(10, "now.pdf");
  now.retry_at = now_;
  save(now);
  model::QueueItem failed = queue(10, "failed.pdf");
  failed.state = QueueState::Failed;
  save(failed);
  model::QueueItem done = queue(10, "done.pdf");
  done.state = QueueState::Completed;
  save(done);
  // The stored row must still equal the item saved before this call, so asking to cancel a
  // completed item changes nothing.
  ASSERT_TRUE(store_.request_cancel(account_.id(), done.id));

  make_worker().pass();

  EXPECT_EQ(starts(), 1u);
  EXPECT_EQ(stored(now).state, QueueState::Completed);
  EXPECT_EQ(stored(later), later);
  EXPECT_EQ(stored(failed), failed);
  EXPECT_EQ(stored(done), done);
  EXPECT_EQ(changed_, 2);  // marked uploading, then handled

  // Reaches the later item's retry time exactly, which adds the second start call; the failed and
  // completed items add none.
  now_ += 1;
  make_worker().pass();
  EXPECT_EQ(starts(), 2u);
  EXPECT_EQ(stored(later).state, QueueState::Completed);
}

TEST_F(Pass, EndsWhenAnotherAccountSignsIn) {
  start_answers({.parts = {}});
  complete_answers(session_uuid);
  model::QueueItem first = queue(10, "first.pdf");
  model::QueueItem second = queue(10, "second.pdf");
  model::Account other = account_;
  other.user_uuid = "00000000-0000-4000-8000-000000000001";
  int reads = 0;
  // The third read, made before the second item, returns the other account. The pass must stop
  // there, leaving that item as it was, with no fourth read.
  context_.account = [&]() -> model::Result<model::Account> {
    // The start of the pass, then before each due item.
    return ++reads <= 2 ? account_ : other;
  };

  make_worker().pass();

  EXPECT_EQ(stored(first).state, QueueState::Completed);
  EXPECT_EQ(stored(second), second);
  EXPECT_EQ(starts(), 1u);
  EXPECT_EQ(reads, 3);
}

// Part 1 is refused with 503 on every attempt. The wait doubles from 2 seconds to 32 over five
// failures, and the sixth marks the item failed instead of setting another wait.
TEST_F(Pass, BacksOffAfterEachStorageFailureAndGivesUpAfterTheSixth) {
  model::QueueItem item = queue(part + 1);
  start_answers({.parts = {1, 2}});
  fake_.on("PUT", "/parts/1", Reply{.status = 503});
  auto worker = make_worker();

  std::vector<std::uint64_t> waits;
  for (int attempt = 1; attempt <= 6; ++attempt) {
    const std::uint64_t before = now_;
    worker.pass();
    const model::QueueItem after = stored(item);
    EXPECT_EQ(after.attempts, static_cast<std::uint32_t>(attempt));
    EXPECT_EQ(after.error, "The server could not accept this request (503)");
    if (after.state == QueueState::Queued) {
      waits.push_back(after.retry_at - before);
      // One second short of the retry time, a pass must leave the row unchanged; the clock then
      // moves to the exact time for the next attempt.
      now_ = after.retry_at - 1;
      worker.pass();  // not due yet
      EXPECT_EQ(stored(item), after);
      now_ = after.retry_at;
    } else {
      EXPECT_EQ(attempt, 6);
      EXPECT_EQ(after.state, QueueState::Failed);
    }
  }
  EXPECT_EQ(waits, (std::vector<std::uint64_t>{2, 4, 8, 16, 32}));
  // A single notice, although six attempts failed: the five that will be retried are not told.
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Return.pdf didn't upload", "Open Corvanta to retry."}}));
  EXPECT_EQ(received("PUT", "/parts/1").size(), 6u);

  // Failed for good: only a retry brings it back.
  now_ += 3600;
  worker.pass();
  EXPECT_EQ(received("PUT", "/parts/1").size(), 6u);
}

TEST_F(Pass, StartsAnExpiredUploadOver) {
  model::QueueItem item = queue(part + 1);
  // Starts from 3 so that the reset to 0 can be seen; with no earlier attempts the check below
  // would show nothing.
  item.attempts = 3;
  save(item);
  start_answers({.parts = {1, 2}});
  fake_.on("PUT", "/parts/2", Reply{.status = 410});

  make_worker().pass();

  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Queued);
  ASSERT_TRUE(after.operation_uuid);
  // An item with no operation of its own starts under its id, so the new operation must differ
  // from that id for the workspace to open a fresh upload.
  EXPECT_NE(*after.operation_uuid, item.id);
  EXPECT_FALSE(after.session);
  // The recorded parts belonged to the expired session, so they have to go together with it.
  EXPECT_TRUE(after.parts.empty());
  EXPECT_EQ(after.attempts, 0u);
  EXPECT_TRUE(notices_.empty());

  // The next try is a new operation.
  fake_.on("PUT", "/parts/2", [this](const auto& request) { return fake_.store_object(request); });
  complete_answers(session_uuid);
  // The clock has not moved since the expiry, so this pass also shows that starting over involves
  // no wait.
  make_worker().pass();
  auto bodies = received("POST", start_path);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(bodies[1].body)["operation_uuid"], *after.operation_uuid);
  EXPECT_EQ(stored(item).state, QueueState::Completed);
}

TEST_F(Pass, TellsOfTwoFactorSetUpOncePerItem) {
  fake_.on("POST", start_path, Reply{.status = 403, .body = R"({"code":"two_factor_setup_required"})"});
  model::QueueItem first = queue(10, "first.pdf");
  model::QueueItem second = queue(10, "second.pdf");
  auto worker = make_worker();

  // Three rounds of two items make six start calls but two notices, one per item. Each refusal
  // sets a retry 60 seconds ahead without counting as an attempt, so waiting for the set-up cannot
  // use up the item's tries.
  for (int round = 0; round < 3; ++round) {
    worker.pass();
    for (const auto& item : {first, second}) {
      const model::QueueItem after = stored(item);
      EXPECT_EQ(after.state, QueueState::Queued);
      EXPECT_EQ(after.retry_at, now_ + 60);
      EXPECT_EQ(after.attempts, 0u);
    }
    now_ += 60;
  }
  EXPECT_EQ(starts(), 6u);
  EXPECT_EQ(notices_.size(), 2u);
  for (const auto& notice : notices_) EXPECT_EQ(notice.title, "Uploads are waiting");
}

// A 409 to the start call of a version fails the item and moves its edit from saving to conflict.
// The edit also lets go of its pending item, since that upload will not go through.
TEST_F(Pass, AVersionRefusedForAConflictPutsItsEditInConflict) {
  const std::string file = "a1b2c3d4-0000-4000-8000-00000000abcd";
  model::QueueItem item = queue_version(file);
  fake_.on("POST", "/api/v1/files/" + file + "/uploads", Reply{.status = 409});

  make_worker().pass();

  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Failed);
  EXPECT_EQ(after.error, "This file changed in Corvanta after you opened it");
  EXPECT_EQ(edit("edit-1").state, model::EditState::Conflict);
  EXPECT_FALSE(edit("edit-1").pending_item);
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Budget.xlsx wasn't saved to Corvanta",
                                            "It changed in Corvanta after you opened it. Open Corvanta to keep your "
                                            "changes as a copy."}}));
}

// At login the keyring may come up after the program: the queue waits for
// it, told once, instead of failing every item for good.
TEST_F(Pass, AnUnreachableKeychainHoldsTheQueueWithOneNoticeUntilItIsBack) {
  const model::QueueItem first = queue(10, "first.pdf");
  const model::QueueItem second = queue(10, "second.pdf");
  fake_.keychain().set_unreachable(true);
  worker::Worker worker = make_worker();

  worker.pass();
  // The count after the first miss is the baseline: a pass within the back-off must not raise it.
  const int after_miss = changed_;
  EXPECT_GT(after_miss, 0);
  now_ += 1;  // within the back-off: the queue is not tried
  worker.pass();
  EXPECT_EQ(changed_, after_miss);
  for (int pass = 0; pass < 10; ++pass) {
    // Steps by the longest wait, so the back-off is over at each of these ten passes however far
    // it has grown, and the number of notices is tested against repeated misses.
    now_ += worker::longest_keychain_wait;
    worker.pass();
  }

  // Without a token nothing is sent, not even a start call, and the miss does not count as an
  // attempt.
  EXPECT_TRUE(fake_.requests().empty());
  const model::QueueItem waiting = stored(first);
  EXPECT_EQ(waiting.state, QueueState::Queued);
  EXPECT_EQ(waiting.attempts, 0u);
  EXPECT_EQ(waiting.error, "The secure credential store is unavailable");
  // The rest of the queue needs the same token and waits untouched.
  EXPECT_EQ(stored(second), second);
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Uploads are waiting",
                                            "The keyring that holds your sign-in can't be reached yet. They upload "
                                            "by themselves once it can."}}));

  fake_.keychain().set_unreachable(false);
  start_answers({.parts = {}});
  complete_answers(session_uuid);
  // Once the keychain answers and the wait is over, one pass uploads both items, and the notice
  // count stays at 1.
  now_ += worker::longest_keychain_wait;
  worker.pass();
  EXPECT_EQ(stored(first).state, QueueState::Completed);
  EXPECT_EQ(stored(second).state, QueueState::Completed);
  EXPECT_EQ(notices_.size(), 1u);
}

// A missing token is no passing trouble: the item fails, told.
TEST_F(Pass, AMissingTokenStillFailsTheItem) {
  const model::QueueItem item = queue(10);
  // Here the keychain can be reached but holds no token, unlike the unreachable one above, which
  // keeps items queued.
  ASSERT_TRUE(fake_.keychain().remove({"com.corvanta.desktop", account_.id()}));
  make_worker().pass();
  EXPECT_EQ(stored(item).state, QueueState::Failed);
  EXPECT_EQ(stored(item).error, "Sign in again to continue");
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Return.pdf didn't upload", "Open Corvanta to retry."}}));
}

// A 410 to the start call is a file gone from the workspace, not an upload
// that expired: it must fail once, told, rather than start over every pass.
TEST_F(Pass, AVersionOfAFileGoneFromTheWorkspaceFailsOnceAndEndsItsSave) {
  const std::string file = "a1b2c3d4-0000-4000-8000-00000000abcd";
  model::QueueItem item = queue_version(file);
  fake_.on("POST", "/api/v1/files/" + file + "/uploads", Reply{.status = 410});

  // Each pass has a new worker and comes an hour after the last, so neither a worker's memory nor
  // a pending retry time can explain why only one start call is made.
  for (int pass = 0; pass < 3; ++pass) {
    make_worker().pass();
    now_ += 3600;
  }

  EXPECT_EQ(received("POST", "/api/v1/files/" + file + "/uploads").size(), 1u);
  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Failed);
  EXPECT_EQ(after.attempts, 1u);
  // An unchanged operation sets this apart from an expired part, where the item gets a new
  // operation and goes back to the queue.
  EXPECT_EQ(after.operation_uuid, item.operation_uuid);
  EXPECT_EQ(edit("edit-1").state, model::EditState::Failed);
  EXPECT_EQ(notices_, (std::vector<Notice>{{"Budget.xlsx wasn't saved to Corvanta",
                                            "Check your connection, then retry in Corvanta."}}));
}

// A PDF in a watched folder is told of once it has settled, in one notice
// for all that settled in the same pass; the next pass tells of nothing
// again, nor does a waiting PDF taken away, which only the page hears of.
TEST_F(Pass, TellsOfNewWatchedPdfsOnceAsTheySettle) {
  // Holds the PDFs put into the folder and the notices expected once they settle: none for no
  // PDFs, the file's name for one, and a count for three.
  struct Case {
    std::vector<std::string> pdfs;
    std::vector<Notice> told;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"Return.pdf"}, {{"Return.pdf is ready to file", "Open Corvanta to choose its Client."}}},
      {{"W-2.pdf", "1099.pdf", "Organizer.pdf"},
       {{"3 files are ready to file", "Open Corvanta to choose their Clients."}}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const Case& test = cases[c];
    SCOPED_TRACE(std::to_string(test.pdfs.size()) + " new PDFs");
    // Each case has its own folder, and the settings below replace the watched list, so PDFs of an
    // earlier case are not counted again.
    const auto folder = dir_.path() / ("Scans " + std::to_string(c));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "not a PDF";
    for (const auto& name : test.pdfs) std::ofstream(folder / name) << "%PDF-1.4";
    ASSERT_TRUE(store::update_settings(store_, account_.id(), [&folder](model::Settings& settings) {
      settings.watched_folders = {{.path = folder}};
    }));
    notices_.clear();
    worker::Worker::Duration elapsed{0};
    // The worker reads elapsed by reference, so adding to it makes files settle without any real
    // waiting.
    worker::Worker worker(context_, store_, probe_, [&elapsed] { return elapsed; });

    worker.pass();
    EXPECT_EQ(notices_, std::vector<Notice>{}) << "told before the PDFs settled";
    // The first pass has seen the files; moving the clock by exactly stable_for before the second
    // is enough for them to count as settled.
    elapsed += editing::Stability::stable_for;
    worker.pass();
    EXPECT_EQ(notices_, test.told);
    elapsed += editing::Stability::stable_for;
    worker.pass();
    if (!test.pdfs.empty()) {
      // Removing a PDF that was already told of must raise changed_ while the notices stay as they
      // were.
      std::filesystem::remove(folder / test.pdfs.front());
      const int changes = changed_;
      worker.pass();
      EXPECT_GT(changed_, changes) << "the page never heard the PDF was gone";
    }
    EXPECT_EQ(notices_, test.told) << "told again";
  }
}

}  // namespace
}  // namespace worker_test
