/*
 * Queues items, requests their cancel in the store, then runs the worker against a fake workspace
 * and checks the requests sent, the stored state and the local copy. An item without a session is
 * first looked up by its id; one with a session goes straight to a DELETE, whose answer decides
 * between cancelled, completed and failed. Fake answers must be in place before processing, and
 * results are read back from the store rather than from the item in hand.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/worker/cancel.h"
#include "app/worker/fixture.h"
#include "app/worker/process.h"
#include "model/edit_session.h"
#include "model/watched_file.h"

namespace worker_test {
namespace {

using model::QueueState;
using test_support::Reply;

const std::string upload_path = "/api/v1/uploads/" + session_uuid;

class Cancel : public WorkerTest {
 protected:
  // A queued item whose cancel the user requested.
  model::QueueItem requested(std::uint64_t size = 1000) {
    // The store gets only the id, so the returned item doesn't show the request. Tests that change
    // and save this copy afterwards still expect the cancel to be carried out.
    model::QueueItem item = queue(size);
    EXPECT_TRUE(store_.request_cancel(account_.id(), item.id));
    return item;
  }
  // The item's own id names the operation, so an upload can be found even when no session was
  // recorded for it.
  std::string lookup_path(const model::QueueItem& item) const {
    return std::string("/api/v1/clients/") + client_uuid + "/uploads/operations/" + item.id;
  }
  model::Status process(model::QueueItem& item) { return worker::process(context_, store_, account_, item); }
};

TEST_F(Cancel, AnUploadTheWorkspaceNeverSawIsCancelledHere) {
  model::QueueItem item = requested();
  ASSERT_TRUE(process(item));

  EXPECT_EQ(received("GET", lookup_path(item)).size(), 1u);
  EXPECT_TRUE(received("DELETE", "/").empty());
  EXPECT_EQ(stored(item).state, QueueState::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(item.spool));
}

TEST_F(Cancel, RemovesTheCopyWhereItLiesWhenItsStoredPathNoLongerLeadsToIt) {
  model::QueueItem item = requested();
  spell_through_removed_link(item);
  ASSERT_TRUE(process(item));

  EXPECT_EQ(stored(item).state, QueueState::Cancelled);
  // The path is built from the spool directory, account and item id. Checking the stored path
  // would pass even with the copy left behind, because that path no longer leads to it.
  EXPECT_FALSE(std::filesystem::exists(store_.spool_directory() / account_.id() / item.id));
}

TEST_F(Cancel, DeletesAKnownUploadWithoutLookingItUp) {
  model::QueueItem item = requested();
  item.state = QueueState::Uploading;
  item.session = session_uuid;
  item.parts = {{1, "\"a\""}};
  save(item);
  fake_.on("DELETE", upload_path, Reply{.body = envelope({.status = "cancelled"})});

  ASSERT_TRUE(process(item));

  EXPECT_TRUE(received("GET", "/").empty());
  EXPECT_EQ(received("DELETE", upload_path).size(), 1u);
  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Cancelled);
  // Cancelling changes the state but keeps the session and the recorded parts.
  EXPECT_EQ(after.session, session_uuid);
  EXPECT_EQ(after.parts, item.parts);
}

TEST_F(Cancel, KeepsTheSessionItLookedUpBeforeDeleting) {
  model::QueueItem item = requested();
  fake_.on("GET", lookup_path(item), Reply{.body = envelope({})});
  // The lookup succeeds and the DELETE fails, so the session can be in the store only if it was
  // saved between the two.
  fake_.on("DELETE", upload_path, Reply{.status = 503});

  ASSERT_FALSE(process(item));
  EXPECT_EQ(stored(item).session, session_uuid);
  EXPECT_EQ(stored(item).state, QueueState::Cancelling);

  // Tried again, it goes straight to the DELETE.
  fake_.on("DELETE", upload_path, Reply{.body = envelope({.status = "cancelled"})});
  // Read afresh, so that the second run relies on what was stored and not on what the first run
  // left in memory.
  model::QueueItem again = stored(item);
  ASSERT_TRUE(process(again));
  // Counts run over both attempts: still one lookup, but two DELETEs.
  EXPECT_EQ(received("GET", lookup_path(item)).size(), 1u);
  EXPECT_EQ(received("DELETE", upload_path).size(), 2u);
  EXPECT_EQ(stored(item).state, QueueState::Cancelled);
}

TEST_F(Cancel, AnUploadAlreadyGoneIsCancelledHere) {
  for (int status : {404, 410}) {
    SCOPED_TRACE(status);
    model::QueueItem item = requested();
    item.session = session_uuid;
    save(item);
    fake_.on("DELETE", upload_path, Reply{.status = status});
    ASSERT_TRUE(process(item));
    EXPECT_EQ(stored(item).state, QueueState::Cancelled);
  }
}

TEST_F(Cancel, AnUploadThatCompletedFirstIsRecordedCompleted) {
  model::QueueItem item = requested();
  item.session = session_uuid;
  save(item);
  // A 409 leaves the outcome open, so the upload itself is read again. Completed with a web_url,
  // it is recorded as such and its local copy removed, although a cancel was requested.
  fake_.on("DELETE", upload_path, Reply{.status = 409});
  fake_.on("GET", upload_path,
           Reply{.body = envelope({.status = "completed",
                                   .web_url = "https://workspace.test/f/5",
                                   .request_item = R"({"attached":true})"})});

  ASSERT_TRUE(process(item));

  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Completed);
  EXPECT_EQ(after.web_url, "https://workspace.test/f/5");
  EXPECT_FALSE(std::filesystem::exists(item.spool));
  EXPECT_TRUE(notices_.empty());  // no request-item notice on this path
}

TEST_F(Cancel, AConflictTheWorkspaceCannotExplainFailsUnderBackOff) {
  struct Case {
    const char* name;
    Answer reread;
  };
  // The second case sets no web_url, which is what separates it from the completed upload in the
  // test above.
  const Case cases[] = {{"still pending", {.status = "pending"}}, {"completed without a file", {.status = "completed"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices_.clear();
    model::QueueItem item = requested();
    item.session = session_uuid;
    save(item);
    fake_.on("DELETE", upload_path, Reply{.status = 409});
    fake_.on("GET", upload_path, Reply{.body = envelope(c.reread)});
    auto worker = make_worker();

    worker.pass();
    model::QueueItem after = stored(item);
    EXPECT_EQ(after.state, QueueState::Failed);
    EXPECT_EQ(after.error, "Cancellation could not be confirmed. Retry");
    // The wait grows with the attempts: 2 after the first failure, 4 after the second.
    EXPECT_EQ(after.retry_at, now_ + 2);
    EXPECT_EQ(notices_.size(), 1u);

    // The fake keeps requests from earlier cases too, so the checks below compare against this
    // count instead of a fixed number.
    const std::size_t deletes = received("DELETE", upload_path).size();
    worker.pass();  // not due
    EXPECT_EQ(received("DELETE", upload_path).size(), deletes);
    // An item is due as soon as the clock equals its retry time, not only after it.
    now_ = after.retry_at;
    worker.pass();  // due again: tried, failed again, untold
    EXPECT_EQ(received("DELETE", upload_path).size(), deletes + 1);
    after = stored(item);
    EXPECT_EQ(after.state, QueueState::Failed);
    EXPECT_EQ(after.attempts, 2u);
    EXPECT_EQ(after.retry_at, now_ + 4);
    EXPECT_EQ(notices_.size(), 1u);
    // Ten is past the retry time of now_ + 4, so an item left Failed would be due again during the
    // next case and could disturb its counts.
    now_ += 10;
    save([&] {
      auto done = stored(item);
      done.state = QueueState::Cancelled;  // out of the way of the next case
      return done;
    }());
  }
}

TEST_F(Cancel, ARequestDuringAPartTakesEffectBeforeTheNext) {
  // Three full parts and one byte make four parts, so two are still unsent when the cancel arrives
  // during the second.
  model::QueueItem item = queue(3 * part + 1);
  start_answers({.parts = {1, 2, 3, 4}});
  fake_.on("PUT", "/parts/2", [this, &item](const test_support::LoggedRequest& request) {
    EXPECT_TRUE(store_.request_cancel(account_.id(), item.id));
    // The part is still stored and answered normally, so the worker has to notice the cancel from
    // the store, not from a failed PUT.
    return fake_.store_object(request);
  });
  fake_.on("DELETE", upload_path, Reply{.body = envelope({.status = "cancelled"})});

  ASSERT_TRUE(process(item));

  EXPECT_EQ(received("PUT", "/parts/").size(), 2u);
  const model::QueueItem after = stored(item);
  EXPECT_EQ(after.state, QueueState::Cancelled);
  // The part in flight is recorded before the cancel is acted on, which gives two parts and not
  // one.
  ASSERT_EQ(after.parts.size(), 2u);
  EXPECT_EQ(after.parts[1].PartNumber, 2u);
  EXPECT_TRUE(received("POST", "/api/v1/uploads/").empty());
}

TEST_F(Cancel, ReleasesWhatWaitedForTheItem) {
  // A version whose edit still waits for it, to end once it lands.
  model::QueueItem version = queue_version("a1b2c3d4-0000-4000-8000-00000000abcd");
  model::EditSession waiting = edit("edit-1");
  waiting.closing = true;
  ASSERT_TRUE(store_.put_edit(account_.id(), waiting.id, waiting));
  ASSERT_TRUE(store_.request_cancel(account_.id(), version.id));
  const std::string lookup = std::string("/api/v1/clients/") + client_uuid + "/uploads/operations/" + version.id;

  // A filed PDF.
  model::QueueItem filed = requested();
  model::WatchedFile record;
  record.id = "pdf-1";
  record.account = account_.id();
  record.path = dir_.path() / "Print" / "Return.pdf";
  record.file_name = "Return.pdf";
  record.file_size = 1000;
  record.state = model::WatchedState::Filing;
  record.queue_item = filed.id;
  // The record points at the queue item through queue_item and must be stored before processing,
  // since the cancel has to find it and let it go.
  ASSERT_TRUE(store_.put_watched(account_.id(), record.id, record.path, record));

  ASSERT_TRUE(process(version));
  ASSERT_TRUE(process(filed));

  EXPECT_EQ(received("GET", lookup).size(), 1u);
  EXPECT_EQ(stored(version).state, QueueState::Cancelled);
  const model::EditSession released = edit("edit-1");
  EXPECT_EQ(released.state, model::EditState::Editing);
  EXPECT_FALSE(released.pending_item);
  // Nothing landed, so the edit goes back to Editing and its wish to close is dropped along with
  // the item it waited for.
  EXPECT_FALSE(released.closing);

  EXPECT_EQ(stored(filed).state, QueueState::Cancelled);
  auto pdf = store_.watched_file(account_.id(), "pdf-1");
  ASSERT_TRUE(pdf);
  // Back from Filing to ToFile with no queue item, the PDF is again one that still has to be
  // filed.
  EXPECT_EQ(pdf->state, model::WatchedState::ToFile);
  EXPECT_FALSE(pdf->queue_item);
}

}  // namespace
}  // namespace worker_test
