/*
 * Drives the retry and cancel commands by name against a real store and checks the reply, the
 * stored item, the cancel request and the announced changes. Tests put an item straight into the
 * store in the state they need, always under the account signed in by the fixture. Lookups go by
 * account and id together, so switching accounts hides the item.
 */
#include "app/commands/queue.h"

#include <gtest/gtest.h>

#include "editing/local_copy.h"
#include "fake_host.h"
#include "model/edit_session.h"

// Named, not anonymous: the folder's test files are compiled together.
namespace queue_test {

using commands::Reply;
using commands_test::FakeHost;
using model::QueueState;

using commands_test::changed;

class QueueCommandsTest : public ::testing::Test {
 protected:
  // account_ is declared after host_, but both are built before this body runs.
  QueueCommandsTest() { host_.sign_in(account_); }

  // Fills in the traces of a failed upload whatever the state, so a test can see which of them a
  // command clears and which it keeps.
  model::QueueItem put(QueueState state, std::string id = "q1") {
    model::QueueItem item;
    item.id = std::move(id);
    item.account = account_.id();
    item.file_name = "a.pdf";
    item.operation_uuid = "op-1";
    item.session = "s-1";
    item.parts = {{1, "\"e1\""}};
    item.state = state;
    item.error = "Quota";
    item.attempts = 5;
    item.retry_at = 99;
    EXPECT_TRUE(host_.store().insert(item).ok());
    return item;
  }
  model::QueueItem stored(const std::string& id = "q1") {
    auto item = host_.store().item(account_.id(), id);
    EXPECT_TRUE(item.ok());
    // A failed read gives an empty item, so the comparison that follows fails with a readable
    // difference.
    return item.ok() ? *item : model::QueueItem{};
  }
  bool cancel_requested(const std::string& id = "q1") {
    auto requested = host_.store().cancellation_requested(account_.id(), id);
    // A store error reads the same as no request.
    return requested.ok() && *requested;
  }

  FakeHost host_;
  model::Account account_ = commands_test::account();
};

TEST_F(QueueCommandsTest, RetryQueuesAFailedItemAgainKeepingItsUploadAndItsCancelRequest) {
  const auto before = put(QueueState::Failed);
  // Requested before the retry, to show that queueing the item again does not drop it.
  ASSERT_TRUE(host_.store().request_cancel(account_.id(), "q1").ok());
  EXPECT_EQ(host_.call("retry", {{"id", "q1"}}), Reply::null());
  // Starts from the item as it was put and changes only what a retry may touch. The parts,
  // operation and session have to come back untouched, so that the upload can go on.
  auto expected = before;
  expected.state = QueueState::Queued;
  expected.attempts = 0;
  expected.retry_at = 0;
  expected.error.reset();
  EXPECT_EQ(stored(), expected);
  EXPECT_TRUE(cancel_requested());
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(QueueCommandsTest, RetryAndCancelAnswerPerState) {
  struct Case {
    QueueState state;
    Reply retry;
    Reply cancel;
  };
  const Reply not_waiting = Reply::failure("This file is not waiting for a retry");
  const Case cases[] = {
      {QueueState::Queued, not_waiting, Reply::null()},
      {QueueState::Uploading, not_waiting, Reply::null()},
      {QueueState::Completed, not_waiting, Reply::failure("This file is already uploaded")},
      {QueueState::Cancelling, not_waiting, Reply::null()},
      {QueueState::Cancelled, not_waiting, Reply::null()},
      {QueueState::Failed, Reply::null(), Reply::null()},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string id = "q" + std::to_string(n++);
    const auto before = put(c.state, id);
    EXPECT_EQ(host_.call("retry", {{"id", id}}), c.retry) << id;
    if (!c.retry.ok()) {
      // A refused retry changes nothing, not even the leftover error, attempts and retry time.
      EXPECT_EQ(stored(id), before) << id;
    }
    // Runs on the same item after the retry, so in the last row cancel meets an item that is
    // already queued again.
    EXPECT_EQ(host_.call("cancel", {{"id", id}, {"flag", true}}), c.cancel) << id;
    EXPECT_EQ(cancel_requested(id), c.cancel.ok()) << id;
    // Cancel records a request and leaves the state alone, so the only move is from Failed to
    // Queued by the accepted retry.
    EXPECT_EQ(stored(id).state, c.retry.ok() ? QueueState::Queued : c.state) << id;
  }
  // Only the one retry announced a change; a cancel never does.
  EXPECT_EQ(host_.desktop_.changed_events(), changed);
}

TEST_F(QueueCommandsTest, UnknownItemsAndOtherAccountsItemsAreTheStoresText) {
  put(QueueState::Failed);
  for (const char* command : {"retry", "cancel"}) {
    EXPECT_EQ(host_.call(command, {{"id", ""}}), Reply::failure("Queue storage is unavailable")) << command;
    EXPECT_EQ(host_.call(command, {{"id", "nope"}}), Reply::failure("Queue storage is unavailable")) << command;
  }
  // The item exists but belongs to the first account, and the answer is the same as for an unknown
  // id.
  host_.sign_in(commands_test::account("https://other.example"));
  EXPECT_EQ(host_.call("retry", {{"id", "q1"}}), Reply::failure("Queue storage is unavailable"));
  host_.clear_account();
  EXPECT_EQ(host_.call("cancel", {{"id", "q1"}}), Reply::failure("Sign in to continue"));
  // stored() asks by the fixture's own account id, so it still finds the item after the sign-out.
  EXPECT_EQ(stored().state, QueueState::Failed);
}

TEST_F(QueueCommandsTest, RetryingAFailedNewVersionShowsItsEditAsSavingAgain) {
  auto item = put(QueueState::Failed);
  // The link runs both ways: the item names edit "e1" in its version target, and the edit names
  // "q1" as its pending item.
  item.version_of = model::VersionTarget{"f1", "c1", 3, "e1"};
  ASSERT_TRUE(host_.store().save(item).ok());
  model::EditSession session;
  session.id = "e1";
  session.account = account_.id();
  session.file_name = "b.xlsx";
  // No file is made at this path; the test needs only the stored session.
  session.local_path = editing::editing_root(host_.store().directory()) / "a" / "e1" / "b.xlsx";
  session.state = model::EditState::Failed;
  session.pending_item = "q1";
  ASSERT_TRUE(host_.store().put_edit(account_.id(), "e1", session).ok());
  EXPECT_EQ(host_.call("retry", {{"id", "q1"}}), Reply::null());
  auto edit = host_.store().edit(account_.id(), "e1");
  ASSERT_TRUE(edit.ok()) << edit.error().debug();
  EXPECT_EQ(edit->state, model::EditState::Saving);
}

}  // namespace queue_test
