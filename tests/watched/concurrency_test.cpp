#include <filesystem>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "fixture.h"
#include "store/raw_database.h"
#include "watched/filing.h"

namespace fs = std::filesystem;

namespace watched_test {
namespace {

using model::WatchedFile;
using model::WatchedState;

using WatchedConcurrencyTest = WatchedTest;

model::Destination destination() {
  model::Destination d;
  d.client_uuid = "6f1c2a3b-0000-4000-8000-000000000001";
  d.client_name = "Ada Lovelace";
  d.folder_uuid = "6f1c2a3b-0000-4000-8000-000000000002";
  d.folder_name = "2024 Returns";
  d.destination = "folder";
  return d;
}

std::size_t files_in(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Two windows file the same PDF at the same moment: it is queued once, and
// the other is told it is already filed.
TEST_F(WatchedConcurrencyTest, FilingOnePdfTwiceAtOnceQueuesItOnce) {
  // Large enough that both copies into the spool overlap.
  const WatchedFile pdf = offer("Return.pdf", 4 << 20);
  for (int round = 0; round < 3; ++round) {
    if (round > 0) {
      const auto previous = store.item(account, *record(pdf.id).queue_item);
      ASSERT_TRUE(previous.ok());
      ASSERT_TRUE(watched::released(store, account, *previous).ok());
    }
    std::latch start(2);
    model::Result<model::QueueItem> results[2] = {model::Error::invalid("not run"), model::Error::invalid("not run")};
    std::thread other([&] {
      start.arrive_and_wait();
      results[1] = watched::file(store, account, pdf.id, destination());
    });
    start.arrive_and_wait();
    results[0] = watched::file(store, account, pdf.id, destination());
    other.join();

    const int filed = results[0].ok() + results[1].ok();
    ASSERT_EQ(filed, 1) << "round " << round;
    const auto& refused = results[0].ok() ? results[1] : results[0];
    EXPECT_EQ(refused.error().text(), "This file is already filed");
    const auto queue = store.list(account);
    ASSERT_TRUE(queue.ok());
    EXPECT_EQ(queue->size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(files_in(store.spool_directory() / account), static_cast<std::size_t>(round + 1))
        << "the refused copy leaves nothing in the spool";
    EXPECT_EQ(record(pdf.id).state, WatchedState::Filing);
  }
}

// The scan read the records, then the user filed a PDF that the scan is about
// to store as changed: the scan must not put it back to waiting.
TEST_F(WatchedConcurrencyTest, TheScanNeverWritesBackARecordFiledDuringThePass) {
  const WatchedFile target = offer("target.pdf");
  write(target.path, 150, start_seconds + 20);
  const fs::path first = temp.path() / "First";
  fs::create_directory(first);
  write(first / "first.pdf", 10, start_seconds + 20);
  const std::vector<watched::WatchedFolder> folders{{first, start_seconds, std::nullopt}, watched_folder()};
  poll(clock + 2s, folders);  // both PDFs seen for the first time

  // Storing first.pdf, the scan's first write of the next pass, stands for
  // the filing that happens meanwhile.
  store_test::RawDatabase raw(store.directory());
  raw.exec("CREATE TRIGGER filed_meanwhile AFTER INSERT ON watched WHEN NEW.path LIKE '%first.pdf' BEGIN "
           "UPDATE watched SET payload = json_set(payload, '$.state', 'filing', '$.queue_item', 'item-1') "
           "WHERE id = '" + target.id + "'; END");
  const watched::Polled polled = poll(clock + 3s, folders);

  EXPECT_EQ(names(polled.files), std::vector<std::string>{"first.pdf"});
  const WatchedFile after = record(target.id);
  EXPECT_EQ(after.state, WatchedState::Filing);
  EXPECT_EQ(after.queue_item, "item-1");
}

}  // namespace
}  // namespace watched_test
