/*
 * Checks worker::judge, which turns a failed processing of a queue item into a verdict: the item's
 * next state, try count and retry time, the notice to show and the move for an edit. The helpers
 * build items as listed before the processing and as the processing left them, and a table runs
 * such pairs with an error through judge at one fixed time. An expired upload has a test of its
 * own, because there the upload's id, session and parts change too.
 */
#include "app/worker/policy.h"

#include <gtest/gtest.h>

namespace {

using model::Error;
using model::QueueState;

constexpr std::uint64_t now = 1'700'000'000;
const std::string two_factor_text = Error::two_factor_setup_required().text();

// retry_at is 5, far below now, so a verdict that sets a new time can be told from one that keeps
// the old time. Session and parts are filled in so that a verdict that wrongly drops them shows in
// the comparison.
model::QueueItem uploading(std::uint32_t attempts = 0) {
  model::QueueItem item;
  item.id = "item";
  item.operation_uuid = "op-1";
  item.file_name = "Return.pdf";
  item.state = QueueState::Uploading;
  item.session = "session-1";
  item.parts = {{1, "\"a\""}, {2, "\"b\""}};
  item.attempts = attempts;
  item.retry_at = 5;
  item.destination = model::Destination{.client_uuid = "c", .destination = "root"};
  return item;
}

// A version has version_of in place of a destination. The reset matters, since uploading() sets
// the destination and the item would otherwise hold both.
model::QueueItem version(std::uint32_t attempts = 0) {
  model::QueueItem item = uploading(attempts);
  item.destination.reset();
  item.version_of = model::VersionTarget{.file_uuid = "f", .client_uuid = "c", .base_version = 3, .edit_id = "e"};
  return item;
}

model::QueueItem with_state(model::QueueItem item, QueueState state) {
  item.state = state;
  return item;
}

model::QueueItem with_error(model::QueueItem item, std::optional<std::string> error) {
  item.error = std::move(error);
  return item;
}

// As the processing leaves an item whose start call failed.
model::QueueItem without_session(model::QueueItem item) {
  // judge starts an upload over on a 410 when the item has a session, and fails it when there is
  // none, so the session has to be gone here.
  item.session.reset();
  item.parts.clear();
  return item;
}

const worker::Notice didnt_upload{"Return.pdf didn't upload", "Open Corvanta to retry."};
const worker::Notice waiting{"Uploads are waiting",
                             "Your workspace requires two-factor authentication. Set it up on the Corvanta website and "
                             "they upload by themselves."};

// judge gets both forms of the item because the earlier one tells what was already reported: a
// repeated two-factor refusal, or a refused cancel of an item already listed as Failed, brings no
// new notice.
struct Case {
  const char* name;
  model::QueueItem listed;  // before the processing
  model::QueueItem item;    // as the processing left it
  Error (*error)();
  QueueState state;
  std::uint32_t attempts;
  std::uint64_t retry_at;
  std::optional<std::string> error_text;
  std::optional<worker::Notice> notice;
  worker::EditMove edit = worker::EditMove::None;
};

TEST(FailurePolicy, DecidesEachKindOfFailure) {
  // A retry waits two to the power of the new try count, in seconds: the fifth try gives 32, and a
  // cancel on its eighth gives 256, up to longest_cancel_wait. The sixth failed try of an upload
  // ends as Failed and keeps retry_at at 5, whereas a refused cancel gets a new time although it
  // is Failed too. A two-factor refusal waits 60 seconds and leaves the count at 2, so it uses up
  // no try.
  const Case cases[] = {
      {"storage 503 on the first try", uploading(0), uploading(0), [] { return Error::api(503); }, QueueState::Queued,
       1, now + 2, "The server could not accept this request (503)", std::nullopt},
      {"storage 503 on the sixth try", uploading(5), uploading(5), [] { return Error::api(503); }, QueueState::Failed,
       6, 5, "The server could not accept this request (503)", didnt_upload},
      {"no connection on the fifth try", uploading(4), uploading(4), [] { return Error::network("reset"); },
       QueueState::Queued, 5, now + 32, "The connection failed. Check your internet connection and retry",
       std::nullopt},
      {"sign-in rejected", uploading(0), uploading(0), [] { return Error::sign_in_rejected(); }, QueueState::Failed, 1,
       5, "Sign in again to continue", didnt_upload},
      {"a message of the program", uploading(0), uploading(0),
       [] { return Error::invalid("An upload part is missing. Retry the upload"); }, QueueState::Failed, 1, 5,
       "An upload part is missing. Retry the upload", didnt_upload},
      {"409 for a new file", uploading(0), uploading(0), [] { return Error::api(409); }, QueueState::Failed, 1, 5,
       "The server could not accept this request (409)", didnt_upload},
      {"409 for a version", version(0), version(0), [] { return Error::api(409); }, QueueState::Failed, 1, 5,
       "This file changed in Corvanta after you opened it",
       worker::Notice{"Return.pdf wasn't saved to Corvanta",
                      "It changed in Corvanta after you opened it. Open Corvanta to keep your changes as a copy."},
       worker::EditMove::Conflict},
      {"500 for a version, sixth try", version(5), version(5), [] { return Error::api(500); }, QueueState::Failed, 6,
       5, "The server could not accept this request (500)",
       worker::Notice{"Return.pdf wasn't saved to Corvanta", "Check your connection, then retry in Corvanta."},
       worker::EditMove::Failed},
      {"two-factor, first refusal", uploading(2), with_error(uploading(2), std::nullopt),
       [] { return Error::two_factor_setup_required(); }, QueueState::Queued, 2, now + 60, two_factor_text, waiting},
      {"two-factor, refused again", with_error(with_state(uploading(2), QueueState::Queued), two_factor_text),
       with_error(uploading(2), std::nullopt), [] { return Error::two_factor_setup_required(); }, QueueState::Queued,
       2, now + 60, two_factor_text, std::nullopt},
      {"410 while cancelling", with_state(uploading(0), QueueState::Queued),
       with_state(uploading(0), QueueState::Cancelling), [] { return Error::api(410); }, QueueState::Failed, 1, now + 2,
       "The server could not accept this request (410)", didnt_upload},
      {"410 to the start call", with_state(uploading(0), QueueState::Queued), without_session(uploading(0)),
       [] { return Error::api(410); }, QueueState::Failed, 1, 5, "The server could not accept this request (410)",
       didnt_upload},
      {"cancel refused again once failed", with_state(uploading(7), QueueState::Failed),
       with_state(uploading(7), QueueState::Cancelling),
       [] { return Error::invalid("Cancellation could not be confirmed. Retry"); }, QueueState::Failed, 8, now + 256,
       "Cancellation could not be confirmed. Retry", std::nullopt},
      {"cancel refused for the twentieth time", with_state(uploading(19), QueueState::Failed),
       with_state(uploading(19), QueueState::Cancelling), [] { return Error::api(500); }, QueueState::Failed, 20,
       now + worker::longest_cancel_wait, "The server could not accept this request (500)", std::nullopt},
      {"cancel without a connection", with_state(uploading(0), QueueState::Failed),
       with_state(uploading(0), QueueState::Cancelling), [] { return Error::network("down"); }, QueueState::Queued, 1,
       now + 2, "The connection failed. Check your internet connection and retry", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    worker::Verdict verdict = worker::judge(c.listed, c.item, c.error(), now);
    EXPECT_EQ(verdict.item.state, c.state);
    EXPECT_EQ(verdict.item.attempts, c.attempts);
    EXPECT_EQ(verdict.item.retry_at, c.retry_at);
    EXPECT_EQ(verdict.item.error, c.error_text);
    EXPECT_EQ(verdict.notice, c.notice);
    EXPECT_EQ(verdict.edit, c.edit);
    // Only a 410 reset touches the upload itself.
    EXPECT_EQ(verdict.item.operation_uuid, c.item.operation_uuid);
    // Compared with the row's own item and not with uploading(), because the 410 to the start call
    // goes in with neither session nor parts.
    EXPECT_EQ(verdict.item.session, c.item.session);
    EXPECT_EQ(verdict.item.parts, c.item.parts);
  }
}

// Unlike in the 410 rows of the table, this item is Uploading and still has its session, so judge
// queues it again instead of failing it. The four used tries are forgotten and no error is kept.
TEST(FailurePolicy, AnUploadThatExpiredStartsOverUntold) {
  const model::QueueItem item = uploading(4);
  worker::Verdict verdict = worker::judge(item, item, Error::api(410), now);
  EXPECT_EQ(verdict.item.state, QueueState::Queued);
  ASSERT_TRUE(verdict.item.operation_uuid);
  // The new try needs an id other than that of the expired upload. The assertion above keeps this
  // line from reading an empty optional.
  EXPECT_NE(*verdict.item.operation_uuid, "op-1");
  EXPECT_FALSE(verdict.item.session);
  EXPECT_TRUE(verdict.item.parts.empty());
  EXPECT_EQ(verdict.item.attempts, 0u);
  EXPECT_EQ(verdict.item.retry_at, 0u);
  EXPECT_FALSE(verdict.item.error);
  EXPECT_FALSE(verdict.notice);
  EXPECT_EQ(verdict.edit, worker::EditMove::None);
}

}  // namespace
