/*
 * Follows a PDF in a watched folder from its offer through filing to the outcome of its upload.
 * `watched::file` queues a spool copy and ties the record to the queue item; `uploaded` then moves
 * the PDF into the "Filed" subfolder and drops the record, while `released` puts it back to
 * waiting. The scan, run here by `poll`, completes what those calls could not. The tests look at
 * the records, the queue and the disk together, because a refusal or a changed file must leave the
 * three in agreement.
 */
#include "watched/filing.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "fixture.h"
#include "watched/filed.h"

namespace fs = std::filesystem;

namespace watched_test {
namespace {

using model::WatchedFile;
using model::WatchedState;

class FilingTest : public WatchedTest {
 protected:
  // Gives equal values on each call, so a test can compare a stored destination with a fresh one.
  model::Destination destination() const {
    model::Destination d;
    d.client_uuid = "6f1c2a3b-0000-4000-8000-000000000001";
    d.client_name = "Ada Lovelace";
    d.folder_uuid = "6f1c2a3b-0000-4000-8000-000000000002";
    d.folder_name = "2024 Returns";
    d.destination = "folder";
    return d;
  }

  // Offers `name` and files it; answers the record and its queue item.
  std::pair<WatchedFile, model::QueueItem> filed(const std::string& name) {
    const WatchedFile offered = offer(name);
    auto item = watched::file(store, account, offered.id, destination());
    if (!item) {
      // The ASSERT macros return without a value and cannot be used in a function that returns
      // one, so the failure is recorded and an empty item handed back.
      ADD_FAILURE() << "filing failed: " << item.error().debug();
      return {offered, {}};
    }
    // The record is read again because `offered` dates from before the filing and lacks the new
    // state and the queue item's id.
    return {record(offered.id), std::move(*item)};
  }

  std::vector<WatchedFile> waiting() const {
    auto listed = watched::to_file(store, account);
    EXPECT_TRUE(listed.ok());
    return listed ? std::move(*listed) : std::vector<WatchedFile>{};
  }
};

TEST_F(FilingTest, AFiledPdfIsQueuedThenMovedIntoFiledOnceUploaded) {
  const auto [record, item] = filed("Return.pdf");
  EXPECT_EQ(record.state, WatchedState::Filing);
  EXPECT_EQ(record.queue_item, item.id);
  EXPECT_TRUE(waiting().empty());

  const auto stored = store.item(account, item.id);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->destination, destination());
  EXPECT_EQ(stored->state, model::QueueState::Queued);
  EXPECT_EQ(stored->file_name, "Return.pdf");
  EXPECT_TRUE(fs::exists(stored->spool));

  // The upload is reported by hand; no server takes part in this test.
  ASSERT_TRUE(watched::uploaded(store, account, *stored).ok());
  EXPECT_FALSE(fs::exists(folder / "Return.pdf"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Filed" / "Return.pdf"));
  EXPECT_TRUE(records().empty());
}

TEST_F(FilingTest, ACancelledUploadPutsThePdfBackToWaiting) {
  const auto [record, item] = filed("Return.pdf");
  ASSERT_TRUE(watched::released(store, account, item).ok());
  // The binding `record` hides the fixture's method of the same name, hence `this->`.
  const WatchedFile back = this->record(record.id);
  EXPECT_EQ(back.state, WatchedState::ToFile);
  EXPECT_EQ(back.queue_item, std::nullopt);
  // An unchanged PDF keeps the time it was first detected, unlike one that changed after filing,
  // which gets a new one.
  EXPECT_EQ(back.detected_at, record.detected_at);
  EXPECT_TRUE(fs::exists(record.path));
  EXPECT_EQ(waiting(), std::vector<WatchedFile>{back});
}

TEST_F(FilingTest, OutcomesOfOtherItemsChangeNothing) {
  const auto [record, item] = filed("Return.pdf");
  model::QueueItem other = item;
  // The copy differs in nothing but its id, so the id alone decides whether an outcome belongs to
  // a record. An outcome without a matching record counts as success.
  other.id = "another-item";
  ASSERT_TRUE(watched::uploaded(store, account, other).ok());
  ASSERT_TRUE(watched::released(store, account, other).ok());
  EXPECT_EQ(records(), std::vector<WatchedFile>{record});
}

TEST_F(FilingTest, APdfChangedAfterFilingWaitsAgainInsteadOfMoving) {
  const auto [record, item] = filed("Return.pdf");
  // The new size and time no longer match the record: what was uploaded is not what lies in the
  // folder now, and moving it would hide a version nobody filed.
  write(record.path, 500, start_seconds + 40);
  // The clock is moved on and passed in, so the new detection time can be told from the old one.
  wall += 100;
  ASSERT_TRUE(watched::uploaded(store, account, item, [this] { return wall; }).ok());
  EXPECT_TRUE(fs::exists(record.path));
  const WatchedFile back = this->record(record.id);
  EXPECT_EQ(back.state, WatchedState::ToFile);
  EXPECT_EQ(back.file_size, 500u);
  // The fixture counts in seconds and the record in nanoseconds.
  EXPECT_EQ(back.modified, (start_seconds + 40) * 1'000'000'000);
  EXPECT_EQ(back.detected_at, wall);
  EXPECT_EQ(back.queue_item, std::nullopt);
}

TEST_F(FilingTest, APdfDeletedBeforeItsUploadCompletesLosesItsRecord) {
  const auto [record, item] = filed("Return.pdf");
  fs::remove(record.path);
  ASSERT_TRUE(watched::uploaded(store, account, item).ok());
  EXPECT_TRUE(records().empty());
  // With nothing to move, the subfolder is not created either.
  EXPECT_FALSE(fs::exists(folder / "Filed"));
}

TEST_F(FilingTest, FilingRefusals) {
  const WatchedFile dismissed = offer("dismissed.pdf");
  ASSERT_TRUE(watched::dismiss(store, account, dismissed.id).ok());
  const WatchedFile filing = filed("filing.pdf").first;
  const WatchedFile deleted = offer("deleted.pdf");
  const WatchedFile emptied = offer("emptied.pdf");
  // Both files change after their records were made, so the refusal has to come from looking at
  // the disk at the time of filing.
  fs::remove(deleted.path);
  write(emptied.path, 0, start_seconds + 10);

  struct Case {
    std::string id;
    const char* message;
  };
  const Case cases[] = {
      {"no-such-record", "This file is no longer waiting to be filed"},
      {dismissed.id, "This file is already filed"},
      {filing.id, "This file is already filed"},
      {deleted.id, "This file was moved or deleted"},
      {emptied.id, "Files must be between 1 byte and 5 GB"},
  };
  // Taken after the setup, so the comparison below covers just the refused calls.
  const auto before = records();
  for (const Case& c : cases) {
    const auto result = watched::file(store, account, c.id, destination());
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().text(), c.message);
  }
  EXPECT_EQ(records(), before);
  const auto queue = store.list(account);
  ASSERT_TRUE(queue.ok());
  EXPECT_EQ(queue->size(), 1u) << "only the PDF that was filed is queued";
  EXPECT_EQ(std::distance(fs::directory_iterator(store.spool_directory() / account), fs::directory_iterator()), 1)
      << "a refused PDF leaves no spool copy";
}

TEST_F(FilingTest, DismissingOnlyWhatWaits) {
  const WatchedFile file = offer("a.pdf");
  ASSERT_TRUE(watched::dismiss(store, account, file.id).ok());
  EXPECT_EQ(record(file.id).state, WatchedState::Dismissed);
  EXPECT_TRUE(waiting().empty());

  // A record that exists but no longer waits gives this message whether it was dismissed or filed;
  // an unknown id gives the other one.
  const auto again = watched::dismiss(store, account, file.id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), "This file is already filed");
  const auto before = records();
  const auto gone = watched::dismiss(store, account, "no-such-record");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().text(), "This file is no longer waiting to be filed");
  EXPECT_EQ(records(), before);
}

TEST_F(FilingTest, FiledNamesCountPastEveryTakenName) {
  // A folder takes a name just as a file does. Return.pdf, (2) and (3) are all taken, so the PDF
  // becomes "Return (4).pdf"; counting starts at 2.
  fs::create_directories(folder / "Filed" / "Return (3).pdf");
  write(folder / "Filed" / "Return.pdf", 1, start_seconds);
  write(folder / "Filed" / "Return (2).pdf", 1, start_seconds);
  const auto [record, item] = filed("Return.pdf");
  ASSERT_TRUE(watched::uploaded(store, account, item).ok());
  EXPECT_TRUE(fs::is_regular_file(folder / "Filed" / "Return (4).pdf"));
  EXPECT_EQ(fs::file_size(folder / "Filed" / "Return.pdf"), 1u) << "nothing is overwritten";
  EXPECT_EQ(fs::file_size(folder / "Filed" / "Return (2).pdf"), 1u);
  EXPECT_TRUE(records().empty());
}

TEST_F(FilingTest, AFileNamedFiledKeepsThePdfFiledUntilItIsGone) {
  // A plain file of this name keeps the subfolder from being created. The upload has still
  // happened, so the call succeeds and the record stays in the state Filed as a note that the move
  // is due.
  write(folder / "Filed", 1, start_seconds);
  const auto [record, item] = filed("Return.pdf");
  ASSERT_TRUE(watched::uploaded(store, account, item).ok());
  EXPECT_EQ(this->record(record.id).state, WatchedState::Filed);
  EXPECT_TRUE(fs::exists(record.path));

  // The scan meets the same obstacle, and neither reports a change nor gives up the record.
  EXPECT_FALSE(poll(clock + 2s).changed);
  EXPECT_EQ(this->record(record.id).state, WatchedState::Filed);

  // Once the name is free, the next scan makes up for the move and drops the record.
  fs::remove(folder / "Filed");
  EXPECT_FALSE(poll(clock + 2s).changed) << "a move into Filed does not change the list";
  EXPECT_TRUE(fs::exists(folder / "Filed" / "Return.pdf"));
  EXPECT_TRUE(records().empty());
}

TEST_F(FilingTest, TheScanFinishesAFilingWhoseOutcomeWasNotRecorded) {
  const auto [moved, moved_item] = filed("moved.pdf");
  const auto [back, back_item] = filed("back.pdf");
  // The end states are saved straight to the store without `uploaded` or `released`, as if the
  // program had stopped between the two steps. The scan has to work out from the queue item what
  // is left to do: move the completed PDF, release the cancelled one.
  model::QueueItem completed = moved_item;
  completed.state = model::QueueState::Completed;
  ASSERT_TRUE(store.save(completed).ok());
  model::QueueItem cancelled = back_item;
  cancelled.state = model::QueueState::Cancelled;
  ASSERT_TRUE(store.save(cancelled).ok());

  const watched::Polled polled = poll(clock + 2s);
  EXPECT_TRUE(polled.changed) << "back.pdf is listed again";
  // A PDF that returns to waiting shows in `changed` but not in `files`.
  EXPECT_TRUE(polled.files.empty());
  EXPECT_TRUE(fs::exists(folder / "Filed" / "moved.pdf"));
  const WatchedFile released = record(back.id);
  EXPECT_EQ(released.state, WatchedState::ToFile);
  EXPECT_EQ(released.queue_item, std::nullopt);
  EXPECT_EQ(names(records()), std::vector<std::string>{"back.pdf"});
}

TEST_F(FilingTest, AFiledPdfPutBackToWaitingByTheScanChangesTheList) {
  auto [record, item] = filed("Return.pdf");
  // The state is written directly, which gives a PDF that is filed but not yet moved without
  // needing an obstacle in the folder.
  record.state = WatchedState::Filed;
  ASSERT_TRUE(store.put_watched(account, record.id, record.path, record).ok());
  // Another size and time make the scan treat the PDF as a new version that waits again instead of
  // moving it.
  write(record.path, 700, start_seconds + 60);
  const watched::Polled polled = poll(clock + 2s);
  EXPECT_TRUE(polled.changed);
  EXPECT_TRUE(polled.files.empty());
  EXPECT_EQ(names(waiting()), std::vector<std::string>{"Return.pdf"});
}

// Stored paths pass the same rule as editing copies: a record whose PDF is not
// directly in a watched folder is neither copied nor moved, and a "Filed"
// that leads elsewhere is not followed.
TEST_F(FilingTest, RecordsOutsideTheWatchedFoldersAreNeverCopiedOrMoved) {
  const fs::path outside = temp.path() / "Private";
  fs::create_directory(outside);
  write(outside / "secret.pdf", 100, start_seconds + 10);
  WatchedFile planted = offer("Return.pdf");
  // The record keeps its valid id while its path now points outside, so the refusal must rest on
  // the path and not on the lookup.
  planted.path = outside / "secret.pdf";
  planted.file_name = "secret.pdf";
  ASSERT_TRUE(store.put_watched(account, planted.id, planted.path, planted).ok());

  const auto filing = watched::file(store, account, planted.id, destination());
  ASSERT_FALSE(filing.ok());
  EXPECT_EQ(filing.error().text(), "The watched folder is unavailable");
  const auto queue = store.list(account);
  ASSERT_TRUE(queue.ok());
  EXPECT_TRUE(queue->empty());

  // In the state Filed the record goes to the moving step directly, which has to check the path on
  // its own and does not rely on `watched::file` having done so.
  planted.state = WatchedState::Filed;
  ASSERT_TRUE(store.put_watched(account, planted.id, planted.path, planted).ok());
  const auto settled = watched::settle_filed(store, planted, {watched_folder()});
  ASSERT_FALSE(settled.ok());
  EXPECT_TRUE(fs::exists(outside / "secret.pdf"));
  // The refusal comes before a subfolder is created next to the outside file.
  EXPECT_FALSE(fs::exists(outside / "Filed"));
}

TEST_F(FilingTest, AFiledFolderThatLeadsElsewhereIsNotFollowed) {
  const fs::path elsewhere = temp.path() / "Elsewhere";
  fs::create_directory(elsewhere);
  // The link has the expected name and leads to a real folder, so a check that follows links would
  // accept it.
  fs::create_directory_symlink(elsewhere, folder / "Filed");
  const auto [record, item] = filed("Return.pdf");
  // As with a plain file in the way, the upload counts as done and just the move stays open.
  ASSERT_TRUE(watched::uploaded(store, account, item).ok());
  EXPECT_TRUE(fs::exists(record.path)) << "the PDF stays where it was";
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(this->record(record.id).state, WatchedState::Filed);
}

}  // namespace
}  // namespace watched_test
